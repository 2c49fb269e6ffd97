#pragma once

#include "platform/autostart_entry.h"

#include <QString>

#include <optional>

namespace pelmora {

// The login start as a freedesktop autostart entry: <config>/autostart/pelmora.desktop
// running the executable with "/startup".
class XdgAutostart : public AutostartEntry {
 public:
  static constexpr const char* startupArgument = "/startup";

  // Empty arguments: the running executable, and $XDG_CONFIG_HOME (or ~/.config).
  explicit XdgAutostart(QString executablePath = {}, QString configFolder = {});

  bool setAutostart(bool enable) override;

  QString entryPath() const;
  // The whole entry for this executable, or none when its path cannot be written.
  std::optional<QString> entryText() const;

 private:
  bool entryRunsExistingProgram() const;
  bool writeEntry() const;
  bool removeEntry() const;

  QString executablePath_;
  QString configFolder_;
};

}  // namespace pelmora
