// TCP over the host's sockets.
#include "netio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace netio {

namespace {

// The socket address of a numeric address and port; its length, 0 when the text is no address.
socklen_t make_address(const std::string& address, uint16_t port, sockaddr_storage* out) {
  std::memset(out, 0, sizeof *out);
  auto* v4 = reinterpret_cast<sockaddr_in*>(out);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    return sizeof *v4;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
  if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    return sizeof *v6;
  }
  return 0;
}

// Waits at most wait_ms for the events on the socket: 1 when one came, 0 when none did, -1 on error.
int wait_for(int fd, short events, int wait_ms) {
  pollfd p{fd, events, 0};
  int rc;
  do rc = ::poll(&p, 1, wait_ms);
  while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  return rc > 0 ? 1 : 0;
}

}  // namespace

int listen_on(const std::string& address, uint16_t* port) {
  sockaddr_storage sa;
  const socklen_t len = make_address(address, 0, &sa);
  if (!len) return -1;
  const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t got = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &got) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(sa.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&sa)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port);
  return fd;
}

int connect_start(const std::string& address, uint16_t port) {
  sockaddr_storage sa;
  const socklen_t len = make_address(address, port, &sa);
  if (!len || port == 0) return -1;
  const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // An interrupted connect goes on in the background, as one under way does.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 && errno != EINPROGRESS && errno != EINTR) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int connected(int fd, int wait_ms) {
  const int rc = wait_for(fd, POLLOUT, wait_ms);
  if (rc <= 0) return rc;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return -1;
  return 1;
}

int wait_readable(int fd, int wait_ms) { return wait_for(fd, POLLIN, wait_ms); }

int accept_one(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

long read_some(int fd, void* buffer, size_t size) {
  ssize_t n;
  do n = ::recv(fd, buffer, size, 0);
  while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

bool write_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace netio
