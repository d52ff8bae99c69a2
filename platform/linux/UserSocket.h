#pragma once
// A local stream socket that only this user may reach: the listening end of the single-instance
// socket and the one message a later copy sends through it.
#include <string>

#include "platform/linux/UniqueFd.h"

// Listens at `path` (a leftover socket from a crashed copy is replaced), readable and writable by
// this user alone. Throws std::runtime_error naming the call, the path and the reason.
UniqueFd ListenForUser(const std::string& path);

// The next waiting connection from a process of this user, non-blocking; an empty UniqueFd when
// none waits. Connections from other users are closed unanswered.
UniqueFd AcceptFromUser(int listener);

// Connects to `path`, checks that a process of this user listens there and sends `message`.
// Returns an empty string on success, else the call, the path and the reason.
std::string SendToUser(const std::string& path, const std::string& message, int timeoutMs);
