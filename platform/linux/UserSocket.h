#pragma once
// A local stream socket that only this user may reach: the listening end of the single-instance
// socket, and the one request with its one-line answer that a later copy sends through it.
#include <optional>
#include <string>

#include "platform/SystemError.h"
#include "platform/linux/UniqueFd.h"

// Listens at `path` (a leftover socket from a crashed copy is replaced), readable and writable by
// this user alone. Throws a SystemFailure with the call, the path and the system's code.
UniqueFd ListenForUser(const std::string& path);

// What the next accept on a listener found.
struct Accepted {
  UniqueFd peer;  // a connection from a process of this user, non-blocking; empty otherwise
  // A failed accept that waiting will not mend (EMFILE, ENOBUFS...); none otherwise.
  std::optional<SystemError> error;
};

// The next waiting connection from a process of this user. Connections from other users are
// closed unanswered. Neither a peer nor an error: nobody waits.
Accepted AcceptFromUser(int listener);

// Connects to `path`, checks that a process of this user listens there, sends `request` and reads
// the answer up to its first line break, the whole exchange bounded by `timeoutMs`. Returns the
// answer (its line break included), or the call that failed on `path` with the system's code.
OrError<std::string> RequestFromUser(const std::string& path, const std::string& request,
                                     int timeoutMs);
