#pragma once

#include "l10n/app_locale.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace pelmora {

// The locale's short date and clock ("yMd", "jm": ICU picks the field order,
// separators and 12- or 24-hour clock of the language) in one time zone. Building the
// ICU formatters costs far more than formatting with them, so lists keep one per
// locale and zone through `forLocale`.
class ShortDateTimeFormat {
 public:
  // No zone: the system's, as ICU follows it (asking Qt for it costs a file read).
  ShortDateTimeFormat(AppLocale locale, const std::optional<QTimeZone>& zone);
  ~ShortDateTimeFormat();
  ShortDateTimeFormat(const ShortDateTimeFormat&) = delete;
  ShortDateTimeFormat& operator=(const ShortDateTimeFormat&) = delete;

  // The format for this locale and zone, made anew only when either differs from the
  // last one asked for.
  static const ShortDateTimeFormat& forLocale(AppLocale locale, const std::optional<QTimeZone>& zone);
  // How many formats were made so far in this process.
  static int madeCount();

  AppLocale locale() const { return locale_; }
  QString date(const QDateTime& time) const;
  QString clock(const QDateTime& time) const;

 private:
  struct Formatters;

  AppLocale locale_;
  std::optional<QTimeZone> zone_;
  std::unique_ptr<Formatters> formatters_;
};

}  // namespace pelmora
