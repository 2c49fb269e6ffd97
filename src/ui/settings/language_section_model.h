#pragma once

#include "ui/settings/language_file_export.h"
#include "ui/settings/language_options.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace pelmora {

class SaveLocationPicker;
class SettingsService;

// The language dialog: the radio rows and, on the desktop, the export of the language's
// catalogue file.
class LanguageSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The settings page opens the dialog over its settings")
  Q_PROPERTY(pelmora::LanguageOptionsModel* options READ options CONSTANT FINAL)
  Q_PROPERTY(bool canExport READ canExport CONSTANT FINAL)

 public:
  // Without a picker there is no export.
  LanguageSectionModel(SettingsService& settings, SaveLocationPicker* picker, std::function<void(QString)> showError,
                       QObject* parent = nullptr);

  LanguageOptionsModel* options() { return &options_; }
  bool canExport() const { return picker_ != nullptr; }
  Q_INVOKABLE void exportLanguageFile();
  QCoro::Task<> runExportLanguageFile();

 private:
  SettingsService& settings_;
  SaveLocationPicker* picker_;
  std::function<void(QString)> showError_;
  LanguageOptionsModel options_;
};

}  // namespace pelmora
