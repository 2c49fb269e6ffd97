#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace pelmora {

// The open-file dialog for files to send: the chosen local paths, none when cancelled.
class FilePicker {
 public:
  virtual ~FilePicker() = default;
  virtual QCoro::Task<QStringList> pickFiles() = 0;
};

// Qt's dialog for existing files (the desktop portal's where one runs), opened without
// a nested event loop and awaited.
class DialogFilePicker : public FilePicker {
 public:
  QCoro::Task<QStringList> pickFiles() override;
};

}  // namespace pelmora
