#pragma once

#include <QStringList>

namespace pelmora {

// Files put on the clipboard as files, to paste into a file manager, mail, chat or
// terminal: the desktop's stand-in for a share sheet.
class FileClipboard {
 public:
  virtual ~FileClipboard() = default;

  virtual void putFiles(const QStringList& paths) = 0;
};

}  // namespace pelmora
