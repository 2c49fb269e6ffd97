#pragma once

namespace pelmora {

// What makes the operating system start the program at login, hidden in the tray.
class AutostartEntry {
 public:
  virtual ~AutostartEntry() = default;
  // True when the system now follows the request (or already did); false, with a
  // warning, when it could not be made to.
  virtual bool setAutostart(bool enable) = 0;
};

}  // namespace pelmora
