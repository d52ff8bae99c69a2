#pragma once
// One copy of the program per user session: a lock file and a local socket in the user's runtime
// folder. A later copy hands its request to the running one and ends.
//
// The request on the socket, one per connection, in ASCII:
//   later copy -> running copy   the command word and a line break, e.g. "show\n"; at most 63 bytes
//   running copy -> later copy   "ok\n" when it took the command, "unknown\n" for a word it does
//                                not know (a copy of another version); then it hangs up
// The words are kCopyRequestWords below. A connection that brings no whole line within a few
// seconds is closed unanswered. A running copy answers only while its event loop runs and stops
// listening as soon as the loop ends; a later copy that gets no answer waits a few seconds for
// the lock, and runs as the only copy once the ending one lets it go.
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/SystemError.h"

// What a later copy asks of the running one.
enum class CopyRequest {
  Show,  // show the settings window (from the tray, that is a restore)
  Tray,  // start into the notification area, unless the link already runs or waits
  Pair,  // open the window with a remote's pairing under way
};

struct CopyRequestWord {
  CopyRequest request;
  std::string_view word;
};
inline constexpr CopyRequestWord kCopyRequestWords[] = {
    {CopyRequest::Show, "show"},
    {CopyRequest::Tray, "tray"},
    {CopyRequest::Pair, "pair"},
};

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Outcome {
    Only,      // this copy holds the lock and listens for later copies
    Unlocked,  // the lock could not be taken, and no copy holds it: run on without it
    Handed,    // the running copy took the request: end
    NoAnswer,  // a copy holds the lock but neither answered nor ended: end
  };
  struct Timing {
    int answerWaitMs = 3000;    // for the running copy's answer
    int lockWaitMs = 5000;      // for an ending copy to let the lock go
    int silentClientMs = 5000;  // before a connection that says nothing is closed
  };

  // `folder` holds the lock and the socket (the user's runtime folder).
  explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
  SingleInstance(const QString& folder, Timing timing, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock, or hands `request` to the copy that holds it.
  Outcome Claim(CopyRequest request);
  // Why the outcome was Unlocked (the call on the lock file that failed) or NoAnswer (the
  // request to the running copy that failed), with the system's code.
  const std::optional<SystemError>& Error() const { return error_; }
  // The lock file, for the user's message.
  const QString& LockPath() const { return lockPath_; }

  // Why later copies cannot reach this one (the call on the socket and the system's code); none
  // when they can. The program runs on without the socket: only the requests of later copies
  // are lost.
  const std::optional<SystemError>& ListenError() const { return listenError_; }

  // Closes the socket, keeping the lock: the event loop has ended, nobody would answer. Not from
  // a handler of Requested.
  void StopListening();

 signals:
  // A later copy asked for `request`; it has been told "ok".
  void Requested(CopyRequest request);

 private:
  struct Server;
  bool TryLock();
  void Listen();
  void AcceptCopies();
  void ReadRequest(int client);
  void DropClient(int client);

  QString lockPath_;
  QString socketPath_;
  Timing timing_;
  int lockFd_ = -1;  // holds the lock while open
  std::unique_ptr<Server> server_;
  std::optional<SystemError> error_;
  std::optional<SystemError> listenError_;
};

// $XDG_RUNTIME_DIR; when it is unset, a folder of this user's under the temporary folder, or
// ~/.cache/WiiTarvo_QZ when that one is not the user's alone (made first by someone else).
QString UserRuntimeFolder();
