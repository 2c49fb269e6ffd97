#pragma once

#include <QtGlobal>

#include <chrono>

namespace pelmora {

// What one host may hold of the server. Every figure lies far above what peers of the
// protocol use (a sender keeps a few connections; a scan opens one at a time) and far
// below what would shut out the others: the defaults hold about 50 MB and 600
// descriptors at worst.
struct ServerLimits {
  // A client that connects and never finishes its handshake is dropped after this.
  std::chrono::milliseconds handshakeTimeout{10'000};
  // Handshakes in progress; each costs a descriptor and a TLS state, and beyond these a
  // new connection is closed at once rather than left in the kernel's accept queue.
  int maxHandshakes = 64;
  int maxHandshakesPerAddress = 8;
  // Open connections, handshakes included. At a cap the oldest idle connection in its
  // scope makes room; when none is idle the new one is closed.
  int maxConnections = 512;
  int maxConnectionsPerAddress = 32;
  // From the first byte of a request to the end of its head.
  std::chrono::milliseconds headTimeout{20'000};
  // A kept-alive connection without a request is closed after this long.
  std::chrono::milliseconds idleTimeout{120'000};
  // Once a body starts, each window must bring this much, unless the handler itself held
  // the body back. The window matches the receive inactivity limit, so a stalled upload
  // ends no sooner than its session would.
  std::chrono::milliseconds bodyRateWindow{120'000};
  qint64 minBodyBytesPerWindow = 16 * 1024;
  // After a failed accept (out of descriptors) the listener tries again this much later.
  std::chrono::milliseconds acceptRetryDelay{100};
};

}  // namespace pelmora
