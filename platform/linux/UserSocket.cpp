#include "platform/linux/UserSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/SystemError.h"

namespace {
// Fills `address` with `path`; false when the path does not fit.
bool AddressOf(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

void SetTimeouts(int fd, int timeoutMs) {
  const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
}
}  // namespace

UniqueFd ListenForUser(const std::string& path) {
  sockaddr_un address;
  if (!AddressOf(path, address)) throw SystemFailure(ErrnoError("bind", path, ENAMETOOLONG));
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.Get() < 0) throw SystemFailure(ErrnoError("socket", path, errno));
  // Only the copy holding the lock gets here, so a socket at the path is a crashed copy's.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw SystemFailure(ErrnoError("unlink", path, errno));
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    throw SystemFailure(ErrnoError("bind", path, errno));
  // Before listen(): until then nobody can connect, whatever the umask gave the file.
  if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0)
    throw SystemFailure(ErrnoError("chmod", path, errno));
  if (::listen(fd.Get(), SOMAXCONN) != 0) throw SystemFailure(ErrnoError("listen", path, errno));
  return fd;
}

Accepted AcceptFromUser(int listener) {
  while (true) {
    UniqueFd peer(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (peer.Get() < 0) {
      // A connection that went away before it was taken is just gone; the next may wait.
      if (errno == ECONNABORTED || errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
      return {UniqueFd(), ErrnoError("accept4", "", errno)};
    }
    if (PeerIsThisUser(peer.Get())) return {std::move(peer), std::nullopt};
  }
}

OrError<std::string> RequestFromUser(const std::string& path, const std::string& request,
                                     int timeoutMs) {
  const auto failed = [&](const char* call, int code) {
    return OrError<std::string>{{}, ErrnoError(call, path, code)};
  };
  sockaddr_un address;
  if (!AddressOf(path, address)) return failed("connect", ENAMETOOLONG);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) return failed("socket", errno);
  SetTimeouts(fd.Get(), timeoutMs);
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    return failed("connect", errno);
  if (!PeerIsThisUser(fd.Get())) return failed("connect", EACCES);
  const ssize_t sent = ::send(fd.Get(), request.data(), request.size(), MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(request.size())) return failed("send", sent < 0 ? errno : EPIPE);
  std::string answer;
  char buffer[64];
  while (answer.find('\n') == std::string::npos && answer.size() < sizeof(buffer)) {
    const ssize_t got = ::recv(fd.Get(), buffer, sizeof(buffer), 0);
    if (got < 0 && errno == EINTR) continue;
    // A timeout shows as EAGAIN; a copy that hung up without a word as the end of the stream.
    if (got < 0) return failed("recv", errno);
    if (got == 0) return failed("recv", ECONNRESET);
    answer.append(buffer, static_cast<size_t>(got));
  }
  return {answer, std::nullopt};
}
