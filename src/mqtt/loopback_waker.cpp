// A datagram socket on the loopback interface, connected to itself: another thread pokes it to
// end the network thread's select() at once. A socket, not a pipe, so Winsock's select takes it.
#include "mqtt/loopback_waker.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kestrova {

namespace {

#ifdef _WIN32
using Handle = SOCKET;
void CloseHandle(int socket) { closesocket(static_cast<SOCKET>(socket)); }
bool MakeNonBlocking(Handle socket) {
  u_long on = 1;
  return ioctlsocket(socket, FIONBIO, &on) == 0;
}
#else
using Handle = int;
void CloseHandle(int socket) { close(socket); }
bool MakeNonBlocking(Handle socket) {
  const int flags = fcntl(socket, F_GETFL, 0);
  return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}
#endif

}  // namespace

LoopbackWaker::LoopbackWaker() {
  // Winsock is started by the MQTT library's initialisation, which runs before any waker.
  const Handle handle = socket(AF_INET, SOCK_DGRAM, 0);
#ifdef _WIN32
  if (handle == INVALID_SOCKET) return;
#else
  if (handle < 0) return;
#endif
  const int fd = static_cast<int>(handle);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  const bool ready =
      bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      MakeNonBlocking(handle);
  if (!ready) {
    CloseHandle(fd);
    return;
  }
  socket_ = fd;
}

LoopbackWaker::~LoopbackWaker() {
  if (socket_ >= 0) CloseHandle(socket_);
}

void LoopbackWaker::Poke() const {
  if (socket_ < 0) return;
  const char byte = 0;
  send(static_cast<Handle>(socket_), &byte, 1, 0);
}

void LoopbackWaker::Drain() const {
  if (socket_ < 0) return;
  char buffer[64];
  while (recv(static_cast<Handle>(socket_), buffer, sizeof buffer, 0) > 0) {
  }
}

}  // namespace kestrova
