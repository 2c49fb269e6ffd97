#pragma once

namespace pelmora {

// The platform's way to keep the display on while a transfer runs. Requests are not
// awaited and their failures never touch the transfer.
class DisplayWakeLock {
 public:
  virtual ~DisplayWakeLock() = default;
  virtual void request() = 0;
  virtual void release() = 0;
};

}  // namespace pelmora
