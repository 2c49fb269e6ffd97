#pragma once

#include "core/subscription.h"
#include "l10n/app_locale.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace pelmora {

class SettingsService;

// The badge text of a locale: its language code in upper case, so both Chinese
// locales read "ZH" and differ by their names.
QString languageShortCode(AppLocale locale);

// One row of the language choice: none follows the system's language.
struct LanguageOption {
  std::optional<AppLocale> locale;
  QString tag;   // empty for none
  QString code;  // the badge; empty for none
  friend bool operator==(const LanguageOption&, const LanguageOption&) = default;
};

// Following the system, then the 22 locales in catalogue order.
const std::vector<LanguageOption>& languageOptions();

// The language dialog's radio rows over the stored locale; each locale is named in
// its own language, the first row in the current one. Choosing a row applies it.
class LanguageOptionsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application builds the language choice over its settings")
  Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged FINAL)

 public:
  enum Role { TagRole = Qt::UserRole + 1, CodeRole, NameRole, SelectedRole };

  LanguageOptionsModel(SettingsService& settings, std::function<void(QString)> showError, QObject* parent = nullptr);
  ~LanguageOptionsModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int selectedRow() const;
  // Stores and applies the row's language; false, with the error shown and nothing
  // changed, when storing failed.
  Q_INVOKABLE bool choose(int row);

 signals:
  void selectedRowChanged();

 private:
  static int rowOf(const std::optional<QString>& tag);

  SettingsService& settings_;
  std::function<void(QString)> showError_;
  Subscription settingsListener_;
  Subscription localeListener_;
};

}  // namespace pelmora
