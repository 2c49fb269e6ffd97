#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

namespace pelmora {

// The desktop's native dialogs for choosing where to save.
class SaveLocationPicker {
 public:
  virtual ~SaveLocationPicker() = default;

  // The save-file dialog with a suggested name, no start folder and no type filters:
  // the chosen full path, or none when cancelled.
  virtual QCoro::Task<std::optional<QString>> pickSaveLocation(const QString& suggestedName) = 0;
  // The folder dialog, `confirmText` on its confirm button: the chosen folder, or none.
  virtual QCoro::Task<std::optional<QString>> pickSaveFolder(const QString& confirmText) = 0;
};

}  // namespace pelmora
