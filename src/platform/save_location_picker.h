#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace pelmora {

// The native save-file dialog: where to write a file the user keeps outside the inbox.
class SaveLocationPicker {
 public:
  virtual ~SaveLocationPicker() = default;
  // The chosen path, or none when the user cancelled.
  virtual QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName) = 0;
};

}  // namespace pelmora
