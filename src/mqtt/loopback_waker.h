// A datagram socket on the loopback interface, connected to itself: another thread pokes it to
// end the network thread's select() at once. A socket, not a pipe, so Winsock's select takes it.
#pragma once

namespace kestrova {

class LoopbackWaker final {
 public:
  LoopbackWaker();
  ~LoopbackWaker();
  LoopbackWaker(const LoopbackWaker&) = delete;
  LoopbackWaker& operator=(const LoopbackWaker&) = delete;

  bool IsOpen() const { return socket_ >= 0; }
  // The socket to watch for reading; -1 when it could not be made.
  int Socket() const { return socket_; }
  // Never blocks: the socket is non-blocking, and a full buffer already means "awake".
  void Poke() const;
  // Reads every pending poke, so that the next select() waits again.
  void Drain() const;

 private:
  int socket_ = -1;
};

}  // namespace kestrova
