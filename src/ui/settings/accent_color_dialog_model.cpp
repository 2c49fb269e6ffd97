/*
 * Keeps the colour picker and the stored accent in step. Choices go through store(), and the
 * settings listener reports the change back as colorChanged. The shown colour is not cached:
 * color() reads the settings at each call, and the hex text and swatch index follow from it. Only
 * the hex error is changeable state of the dialog's own.
 */
#include "ui/settings/accent_color_dialog_model.h"

#include "core/logging/logger.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "ui/settings/accent_color.h"
#include "ui/settings/accent_swatches.h"

namespace pelmora {

namespace {

const Logger log("Settings");

constexpr std::uint32_t kDefaultAccent = PersistenceService::defaultPrimaryColor;
constexpr std::uint32_t kOpaque = 0xFF000000u;

}  // namespace

AccentColorDialogModel::AccentColorDialogModel(SettingsService& settings, std::optional<std::uint32_t> platformColor,
                                               std::function<void(QString)> showError, QObject* parent)
    : QObject(parent),
      settings_(settings),
      platformColor_(platformColor),
      showError_(std::move(showError)),
      initialColor_(settings.state().primaryColor) {
  listener_ = settings_.listen([this](const SettingsState& previous, const SettingsState& next) {
    // Changes to other settings reach this listener too and must not make the picker refresh.
    if (previous.primaryColor != next.primaryColor) emit colorChanged();
  });
}

AccentColorDialogModel::~AccentColorDialogModel() = default;

QColor AccentColorDialogModel::color() const {
  const std::optional<std::uint32_t>& stored = settings_.state().primaryColor;
  return QColor::fromRgba(stored.value_or(platformColor_.value_or(kDefaultAccent)));
}

bool AccentColorDialogModel::systemColor() const { return !settings_.state().primaryColor.has_value(); }

// Works from the shown colour, so a platform colour that matches a swatch is marked as well.
int AccentColorDialogModel::swatchIndex() const { return accentSwatchIndex(color().rgba()); }

QString AccentColorDialogModel::hexText() const { return hexColorText(color().rgba()); }

QVariantList AccentColorDialogModel::swatchColors() {
  QVariantList colors;
  // Kept in palette order: an entry's position is the index that applySwatch takes.
  for (const AccentSwatch& swatch : kAccentSwatches) colors << QColor::fromRgba(swatch.color);
  return colors;
}

void AccentColorDialogModel::store(std::optional<std::uint32_t> argb) {
  try {
    // On success nothing is emitted here; the listener does that when the colour really differs.
    settings_.setPrimaryColor(argb);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Storing the accent colour failed"), QString::fromUtf8(error.what()));
    if (showError_) showError_(QString::fromUtf8(error.what()));
    emit colorChanged();  // the picker goes back to the stored colour
  }
}

void AccentColorDialogModel::setHexError(const QString& text) {
  // Callers clear the error on each choice without checking; the signal fires only on a real
  // change.
  if (hexError_ == text) return;
  hexError_ = text;
  emit hexErrorChanged();
}

void AccentColorDialogModel::applyColor(const QColor& color) {
  // An invalid QColor reads as black and would otherwise be stored as such.
  if (!color.isValid()) return;
  setHexError({});
  store(color.rgba() | kOpaque);
}

void AccentColorDialogModel::applySwatch(int index) {
  // The sign is tested first, since a negative index would turn into a huge one in the cast.
  if (index < 0 || std::size_t(index) >= kAccentSwatches.size()) return;
  setHexError({});
  store(kAccentSwatches[std::size_t(index)].color | kOpaque);
}

bool AccentColorDialogModel::applyHex(const QString& text) {
  const std::optional<QRgb> parsed = parseHexColor(text);
  if (!parsed) {
    setHexError(currentTranslations().invalidColorCode());
    return false;
  }
  setHexError({});
  store(*parsed | kOpaque);
  return true;
}

void AccentColorDialogModel::toggleSystemColor() {
  setHexError({});
  // Leaving the system's colour stores the default accent, not the platform colour shown until
  // then, so the shown colour can jump here.
  store(systemColor() ? std::optional<std::uint32_t>(kDefaultAccent) : std::nullopt);
}

// When no colour was stored at opening, this stores none again and the dialog is back on the
// system's colour.
void AccentColorDialogModel::cancel() { store(initialColor_); }

}  // namespace pelmora
