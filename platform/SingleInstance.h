#pragma once
// One copy of the program per user session: a lock file and a local socket in the user's runtime
// folder. A second start tells the running copy to show its window and ends without typing.
#include <QObject>
#include <QString>
#include <memory>

class QLockFile;

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `folder` holds the lock and the socket (the user's runtime folder).
  explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this is the only copy; it then listens for later copies. False when another copy
  // holds the lock: that copy has been asked to show its window, or with `pair` to pair a remote.
  bool Claim(bool pair = false);

  // Why later copies cannot reach this one (the call, the path and the reason); empty when they
  // can. The program runs on without the socket: only the showing on a second start is lost.
  QString ListenError() const { return listenError_; }

 signals:
  // A later copy asked for the settings window.
  void ShowRequested();
  // A later copy asked to pair a remote.
  void PairRequested();

 private:
  struct Server;
  void Listen();
  void AcceptCopies();
  void ReadRequest(int client);

  QString lockPath_;
  QString socketPath_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<Server> server_;
  QString listenError_;
};

// $XDG_RUNTIME_DIR, or a folder of this user's under the temporary folder when it is unset.
QString UserRuntimeFolder();
