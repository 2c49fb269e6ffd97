/*
 * Lists the catalogue's locales for a compact picker, with no row for following the system, so a
 * row number is also the locale's position in the catalogue. Tags, badges and names are looked up
 * at each read. rowOfTag leads from a tag to its row, and codeAt and nameAt lead from a row to its
 * texts by way of data.
 */
#include "ui/settings/language_picker_model.h"

#include "l10n/locale_settings.h"
#include "ui/settings/language_options.h"

namespace pelmora {

LanguagePickerModel::LanguagePickerModel(QObject* parent) : QAbstractListModel(parent) {
  // A language change announces only the current tag: each row is named in its own language, so no
  // row has to be read again.
  localeListener_ = LocaleSettings::instance().listen([this](const auto&, const auto&) { emit currentTagChanged(); });
}

LanguagePickerModel::~LanguagePickerModel() = default;

int LanguagePickerModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(allAppLocales().size());
}

QVariant LanguagePickerModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const AppLocale locale = allAppLocales()[std::size_t(index.row())];
  switch (role) {
    case TagRole:
      return languageTag(locale);
    case CodeRole:
      return languageShortCode(locale);
    case Qt::DisplayRole:
    case NameRole: {
      // A locale whose texts did not load is named by its tag.
      const QString name = LocaleSettings::instance().translationsFor(locale)->languageName();
      return name.isEmpty() ? languageTag(locale) : name;
    }
    default:
      return {};
  }
}

QHash<int, QByteArray> LanguagePickerModel::roleNames() const {
  return {{TagRole, "tag"}, {CodeRole, "code"}, {NameRole, "name"}};
}

QString LanguagePickerModel::currentTag() const { return languageTag(currentAppLocale()); }

int LanguagePickerModel::rowOfTag(const QString& tag) const {
  const auto& locales = allAppLocales();
  for (std::size_t row = 0; row < locales.size(); ++row) {
    if (languageTag(locales[row]) == tag) return int(row);
  }
  // Unlike LanguageOptionsModel, which falls back to its first row, an unknown tag has no row
  // here.
  return -1;
}

// A row outside the list, such as the -1 from rowOfTag, makes an invalid index; data answers that
// with an empty value, which becomes an empty text.
QString LanguagePickerModel::codeAt(int row) const { return data(index(row), CodeRole).toString(); }

QString LanguagePickerModel::nameAt(int row) const { return data(index(row), NameRole).toString(); }

}  // namespace pelmora
