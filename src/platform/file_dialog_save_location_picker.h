#pragma once

#include "platform/save_location_picker.h"

namespace pelmora {

// Qt's file dialogs (the portal's where one runs), opened without a nested event loop.
class FileDialogSaveLocationPicker : public SaveLocationPicker {
 public:
  QCoro::Task<std::optional<QString>> pickSaveLocation(const QString& suggestedName) override;
  QCoro::Task<std::optional<QString>> pickSaveFolder(const QString& confirmText) override;
};

}  // namespace pelmora
