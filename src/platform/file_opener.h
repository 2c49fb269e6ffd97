#pragma once

#include <QString>

namespace pelmora {

// Opens a local file or folder with the desktop's default application.
class FileOpener {
 public:
  virtual ~FileOpener() = default;

  // False when no application could be started.
  virtual bool open(const QString& path) = 0;
};

}  // namespace pelmora
