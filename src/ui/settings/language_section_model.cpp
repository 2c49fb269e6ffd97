#include "ui/settings/language_section_model.h"

#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"

namespace pelmora {

LanguageSectionModel::LanguageSectionModel(SettingsService& settings, SaveLocationPicker* picker,
                                           std::function<void(QString)> showError, QObject* parent)
    : QObject(parent), settings_(settings), picker_(picker), showError_(showError), options_(settings, showError) {
  // Every row is named from the start, not once its locale is first read.
  LocaleSettings::instance().preloadAllLocales();
}

void LanguageSectionModel::exportLanguageFile() { runExportLanguageFile(); }

QCoro::Task<> LanguageSectionModel::runExportLanguageFile() {
  if (!picker_) co_return;
  LanguageFileExport exporter(*picker_, showError_);
  co_await exporter.exportLanguageFile(settings_.state().locale);
}

}  // namespace pelmora
