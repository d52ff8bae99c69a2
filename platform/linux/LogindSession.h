#pragma once
// The program's login session as logind sees it, followed on the system bus.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <thread>

#include "platform/SessionActivity.h"

class LogindSession final : public QObject, public SessionActivity {
  Q_OBJECT

 public:
  // Runs `connect` and asks logind on a thread of its own, so the program's start never waits
  // for the system bus; until the answer comes the session counts as active. Without a bus,
  // without logind or without a session it stays active for good.
  explicit LogindSession(std::function<QDBusConnection()> connect);
  ~LogindSession() override;
  LogindSession(const LogindSession&) = delete;
  LogindSession& operator=(const LogindSession&) = delete;

  bool Active() const override { return active_; }
  void SetActiveChangedHandler(std::function<void(bool active)> handler) override;
  // Whether logind's first answer, or the failure to get one, has reached the main thread.
  bool Answered() const override { return answered_; }
  void SetAnsweredHandler(std::function<void()> handler) override;

 private slots:
  void OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

 private:
  // On the asking thread: the session's object path, watched from now on; empty when the
  // session cannot be followed. Touches no member.
  QString FindAndWatch(const QDBusConnection& bus);
  // On the main thread, with the path found (empty: none).
  void Begin(const QDBusConnection& bus, const QString& path);
  void ReadActive();
  void Set(bool active);
  void MarkAnswered();

  std::thread asking_;
  QDBusConnection bus_{QString()};
  QString path_;  // the session's object path, once logind has named it
  bool active_ = true;
  bool answered_ = false;
  bool readFailureTold_ = false;
  std::function<void(bool)> handler_;
  std::function<void()> answeredHandler_;
};
