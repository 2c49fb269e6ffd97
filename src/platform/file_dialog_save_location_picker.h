#pragma once

#include "platform/save_location_picker.h"

namespace pelmora {

// QFileDialog's save dialog (the desktop portal's where one runs), opened in the
// user's documents folder with the suggested name filled in.
class FileDialogSaveLocationPicker : public SaveLocationPicker {
 public:
  QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName) override;
};

}  // namespace pelmora
