#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) delivered on the main thread's
// event loop, so the program can end the way closing its window does.
#include <QObject>
#include <optional>

#include "platform/SystemError.h"

class QSocketNotifier;

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  // Why the signals keep their default action (which ends the program at once): the call and the
  // system's code; none when they come through Received.
  const std::optional<SystemError>& Error() const { return error_; }

 signals:
  void Received(int signalNumber);

 private:
  void Drain();

  QSocketNotifier* notifier_ = nullptr;
  std::optional<SystemError> error_;
};
