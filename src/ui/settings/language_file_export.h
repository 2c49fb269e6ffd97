#pragma once

#include "l10n/app_locale.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pelmora {

class SaveLocationPicker;

// Saves the catalogue file of the language in use where the user picks, so that a
// translation can be edited outside the program.
class LanguageFileExport {
 public:
  LanguageFileExport(SaveLocationPicker& picker, std::function<void(QString)> showError);

  // The stored language tag's locale; English while the system's language is followed
  // or the tag names no locale of the catalogue.
  static AppLocale exportedLocale(const std::optional<QString>& storedTag);
  // "Pelmora (<tag>).json", the product name in the current language.
  static QString suggestedFileName(AppLocale locale);

  // Cancelling the picker writes nothing. A failed write keeps an existing file as it
  // was and shows the reason.
  QCoro::Task<> exportLanguageFile(std::optional<QString> storedTag);

  // Replaces the file whole or not at all; throws with the system's reason.
  static void writeWhole(const QString& path, const QByteArray& bytes);

 private:
  SaveLocationPicker& picker_;
  std::function<void(QString)> showError_;
};

}  // namespace pelmora
