/*
 * Serves two upload switches straight from the settings service. A setter writes through store,
 * and the service's listener then tells QML to read again.
 */
#include "ui/settings/upload_options_model.h"

#include "core/settings/settings_service.h"

namespace pelmora {

UploadOptionsModel::UploadOptionsModel(SettingsService& settings, std::function<void(QString)> showError,
                                       QObject* parent)
    : QObject(parent), settings_(settings), showError_(std::move(showError)) {
  listener_ = settings_.listen([this](const SettingsState& previous, const SettingsState& next) {
    // Other settings share this listener, so only a change in these two is passed on.
    if (previous.overwriteExisting != next.overwriteExisting || previous.uploadInfo != next.uploadInfo) emit changed();
  });
}

UploadOptionsModel::~UploadOptionsModel() = default;

bool UploadOptionsModel::overwriteExisting() const { return settings_.state().overwriteExisting; }
bool UploadOptionsModel::uploadInfo() const { return settings_.state().uploadInfo; }

void UploadOptionsModel::setOverwriteExisting(bool on) { store([&] { settings_.setOverwriteExisting(on); }); }
void UploadOptionsModel::setUploadInfo(bool on) { store([&] { settings_.setUploadInfo(on); }); }

void UploadOptionsModel::store(const std::function<void()>& write) {
  try {
    write();
  } catch (const std::exception& error) {
    if (showError_) showError_(QString::fromUtf8(error.what()));
    // A failed write changes no state, so the signal is sent by hand to bring the switch back to
    // the stored value.
    emit changed();
  }
}

}  // namespace pelmora
