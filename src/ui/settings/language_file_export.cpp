/*
 * Copies a language's catalogue from the program's resources to a path the user picks. The stored
 * tag is resolved to a locale, which gives both the suggested file name and the resource to read,
 * and the bytes then go to writeWhole. Failures to read and to write are both thrown and meet in
 * one catch, which logs and shows them.
 */
#include "ui/settings/language_file_export.h"

#include "core/logging/logger.h"
#include "l10n/catalogue.h"
#include "l10n/locale_settings.h"
#include "platform/save_location_picker.h"

#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace pelmora {

namespace {
const Logger log("Settings");
}

LanguageFileExport::LanguageFileExport(SaveLocationPicker& picker, std::function<void(QString)> showError)
    : picker_(picker), showError_(std::move(showError)) {}

AppLocale LanguageFileExport::exportedLocale(const std::optional<QString>& storedTag) {
  if (storedTag) {
    // Tags have to match exactly; no tag and an unknown tag both end at English below.
    for (const AppLocale locale : allAppLocales()) {
      if (languageTag(locale) == *storedTag) return locale;
    }
  }
  return AppLocale::en;
}

QString LanguageFileExport::suggestedFileName(AppLocale locale) {
  return currentTranslations().productName() + QStringLiteral(" (") + languageTag(locale) + QStringLiteral(").json");
}

void LanguageFileExport::writeWhole(const QString& path, const QByteArray& bytes) {
  // QSaveFile writes to a temporary file and puts it in place of the target only on commit, so an
  // existing file survives any earlier failure.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
  // A short write counts as a failure too, and commit is then not even tried.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw std::runtime_error(reason.toStdString());
  }
}

QCoro::Task<> LanguageFileExport::exportLanguageFile(std::optional<QString> storedTag) {
  const AppLocale locale = exportedLocale(storedTag);
  const std::optional<QString> path = co_await picker_.pickSaveLocation(suggestedFileName(locale));
  // Leaving before the try means a cancel is neither logged nor shown.
  if (!path) co_return;
  try {
    QFile resource(catalogueResourcePath(locale));
    if (!resource.open(QIODevice::ReadOnly)) throw std::runtime_error(resource.errorString().toStdString());
    writeWhole(*path, resource.readAll());
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Saving the language file failed"), QString::fromUtf8(error.what()));
    if (showError_) showError_(QString::fromUtf8(error.what()));
  }
}

}  // namespace pelmora
