#pragma once

#include "platform/file_opener.h"

namespace pelmora {

// Hands the file's URL to the desktop (xdg-open's handlers); never a shell string.
class DesktopFileOpener : public FileOpener {
 public:
  bool open(const QString& path) override;
};

}  // namespace pelmora
