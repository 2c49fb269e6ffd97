#pragma once

#include "platform/file_clipboard.h"

namespace pelmora {

// The desktop clipboard holding files: a URI list, GNOME's copied-files form (which
// file managers paste as files) and the paths as plain text.
class SystemFileClipboard : public FileClipboard {
 public:
  void putFiles(const QStringList& paths) override;
};

}  // namespace pelmora
