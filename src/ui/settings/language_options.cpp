/*
 * Builds the fixed list of language choices and serves it as a list model. The selected row is not
 * kept: it is worked out from the stored locale at each read. So choose only writes to the
 * settings, and the settings listener tells the views which rows to read again.
 */
#include "ui/settings/language_options.h"

#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"

namespace pelmora {

namespace {
const Logger log("Settings");
}

QString languageShortCode(AppLocale locale) { return languageCode(locale).toUpper(); }

const std::vector<LanguageOption>& languageOptions() {
  static const std::vector<LanguageOption> options = [] {
    // Row 0 is the default option without a locale, so the locale at position i of the catalogue
    // sits at row i + 1. The list is built once, at the first call.
    std::vector<LanguageOption> rows{LanguageOption{}};
    for (const AppLocale locale : allAppLocales()) rows.push_back({locale, languageTag(locale), languageShortCode(locale)});
    return rows;
  }();
  return options;
}

LanguageOptionsModel::LanguageOptionsModel(SettingsService& settings, std::function<void(QString)> showError,
                                           QObject* parent)
    : QAbstractListModel(parent), settings_(settings), showError_(std::move(showError)) {
  settingsListener_ = settings_.listen([this](const SettingsState& previous, const SettingsState& next) {
    if (previous.locale == next.locale) return;
    // Both the row that loses the mark and the one that gains it must be read again. Going from no
    // stored locale to the catalogue's third one announces rows 0 and 3.
    for (const int row : {rowOf(previous.locale), rowOf(next.locale)}) {
      emit dataChanged(index(row), index(row), {SelectedRole});
    }
    emit selectedRowChanged();
  });
  // The first row speaks the current language.
  localeListener_ = LocaleSettings::instance().listen([this](const auto&, const auto&) {
    // Only the first row's name depends on the current language; the others take theirs from their
    // own locale's texts.
    emit dataChanged(index(0), index(0), {NameRole});
  });
}

LanguageOptionsModel::~LanguageOptionsModel() = default;

int LanguageOptionsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(languageOptions().size());
}

QVariant LanguageOptionsModel::data(const QModelIndex& index, int role) const {
  // Rejects rows outside the list and indexes with a parent, so the lookup below stays within the
  // options.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const LanguageOption& option = languageOptions()[std::size_t(index.row())];
  switch (role) {
    case TagRole:
      return option.tag;
    case CodeRole:
      return option.code;
    case Qt::DisplayRole:
    case NameRole:
      // This test has to come first: row 0 has no locale to dereference in the next return.
      if (!option.locale) return currentTranslations().systemOption();
      return LocaleSettings::instance().translationsFor(*option.locale)->languageName();
    case SelectedRole:
      return index.row() == selectedRow();
    default:
      return {};
  }
}

QHash<int, QByteArray> LanguageOptionsModel::roleNames() const {
  return {{TagRole, "tag"}, {CodeRole, "code"}, {NameRole, "name"}, {SelectedRole, "selected"}};
}

int LanguageOptionsModel::rowOf(const std::optional<QString>& tag) {
  const auto& options = languageOptions();
  for (std::size_t row = 0; row < options.size(); ++row) {
    // With a tag the tags are compared; without one the row that has no locale matches, which is
    // row 0. A tag that no row carries also ends at row 0, so some row is always selected.
    if (tag ? options[row].tag == *tag : !options[row].locale) return int(row);
  }
  return 0;
}

int LanguageOptionsModel::selectedRow() const { return rowOf(settings_.state().locale); }

bool LanguageOptionsModel::choose(int row) {
  if (row < 0 || row >= rowCount()) return false;
  const LanguageOption& option = languageOptions()[std::size_t(row)];
  try {
    // Following the system is handed on as no value at all, not as the first row's empty tag.
    settings_.applyLanguageChoice(option.locale ? std::optional<QString>(option.tag) : std::nullopt);
    return true;
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Storing the language failed"), QString::fromUtf8(error.what()));
    if (showError_) showError_(QString::fromUtf8(error.what()));
    // Nothing has to be undone in the model, since the selection is read from the settings.
    return false;
  }
}

}  // namespace pelmora
