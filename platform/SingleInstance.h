#pragma once
// One copy of the program per user session: a lock file and a local socket in the user's runtime
// folder. A second start tells the running copy to show its window and ends without typing.
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `folder` holds the lock and the socket (the user's runtime folder).
  explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this is the only copy; it then listens for later copies. False when another copy
  // holds the lock: that copy has been asked to show its window.
  bool Claim();

 signals:
  // A later copy asked for the settings window.
  void ShowRequested();

 private:
  void Serve();

  QString lockPath_;
  QString socketPath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

// $XDG_RUNTIME_DIR, or a folder of this user's under the temporary folder when it is unset.
QString UserRuntimeFolder();
