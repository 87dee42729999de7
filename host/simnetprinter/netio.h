// TCP over the host's sockets for the simulated network printer and the device library that
// talks to it: plain descriptors, no Windows types, so that neither side needs the host's socket
// headers next to the Windows ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace netio {

// A listening socket on a numeric IPv4 or IPv6 address and a port the system assigns (in *port);
// -1 when it cannot be made.
int listen_on(const std::string& address, uint16_t* port);
// Starts a connection without waiting for it: the socket, or -1 when none can be started (a
// connection refused at once among them). connected() tells when it is made.
int connect_start(const std::string& address, uint16_t port);
// Waits at most wait_ms of real time for a started connection: 1 when it is made (the socket
// then blocks again as a connected one does), 0 when it is still under way, -1 when it failed.
int connected(int fd, int wait_ms);
// Waits at most wait_ms of real time: 1 when the socket can be read (or accept), 0 when nothing
// came, -1 on error.
int wait_readable(int fd, int wait_ms);
int accept_one(int listener);
// Bytes read (0 at the end of the stream, -1 on error).
long read_some(int fd, void* buffer, size_t size);
bool write_all(int fd, const void* data, size_t size);
void close_fd(int fd);

}  // namespace netio
