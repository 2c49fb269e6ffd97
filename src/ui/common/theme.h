#pragma once

#include "core/settings/theme_mode.h"
#include "core/subscription.h"
#include "l10n/app_locale.h"
#include "ui/common/color_scheme.h"
#include "ui/common/text_style.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pelmora {

class SystemColorScheme;

#define PELMORA_THEME_ROLE_PROPERTY(name)                             \
  Q_PROPERTY(QColor name READ name NOTIFY schemeChanged)              \
 public:                                                              \
  QColor name() const { return QColor::fromRgba(scheme_.color(ColorRole::name)); } \
                                                                      \
 private:

#define PELMORA_TYPE_SCALE(X)                                                              \
  X(displayLarge) X(displayMedium) X(displaySmall) X(headlineLarge) X(headlineMedium)      \
  X(headlineSmall) X(titleLarge) X(titleMedium) X(titleSmall) X(bodyLarge) X(bodyMedium)  \
  X(bodySmall) X(labelLarge) X(labelMedium) X(labelSmall)

#define PELMORA_THEME_TYPE_PROPERTY(name)                            \
  Q_PROPERTY(pelmora::TextStyle name READ name NOTIFY typeScaleChanged) \
 public:                                                             \
  TextStyle name() const { return styleOf(TypeRole::name); }         \
                                                                     \
 private:

// The colours, type scale, density and animation speed every view reads. The scheme
// follows the theme mode and the seed; in system mode the desktop's preference picks
// light or dark. The type scale follows the language, for its CJK font.
class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool dark READ isDark NOTIFY schemeChanged)
  Q_PROPERTY(QColor seed READ seed NOTIFY schemeChanged)
  // The thin line round a tappable card, to lay over the card's own colour with
  // Qt.tint: opaque, as a see-through line down a tall card costs the software
  // renderer a blend on its thread pool, more than the rest of the card.
  Q_PROPERTY(QColor cardEdgeTint READ cardEdgeTint NOTIFY schemeChanged)
  PELMORA_COLOR_ROLES(PELMORA_THEME_ROLE_PROPERTY)
  PELMORA_TYPE_SCALE(PELMORA_THEME_TYPE_PROPERTY)
  // The pairing page's two answers: the same green and red on every device, in either
  // brightness, with white on them.
  Q_PROPERTY(QColor acceptContainer READ acceptContainer CONSTANT)
  Q_PROPERTY(QColor declineContainer READ declineContainer CONSTANT)
  Q_PROPERTY(QColor onAnswerContainer READ onAnswerContainer CONSTANT)
  // One step denser than standard: controls lose densityOffset pixels of height.
  Q_PROPERTY(int density READ density CONSTANT)
  Q_PROPERTY(int densityOffset READ densityOffset CONSTANT)
  // Multiplies every animation's duration; 0 makes every change immediate.
  Q_PROPERTY(qreal durationScale READ durationScale WRITE setDurationScale NOTIFY durationScaleChanged)

 public:
  enum class TypeRole {
#define PELMORA_TYPE_ENUM(name) name,
    PELMORA_TYPE_SCALE(PELMORA_TYPE_ENUM)
#undef PELMORA_TYPE_ENUM
  };

  explicit Theme(QObject* parent = nullptr);
  ~Theme() override;

  void setThemeMode(ThemeMode mode);
  ThemeMode themeMode() const { return mode_; }
  // The seed colour's two sources; see chooseSeedColor.
  void setAccentColor(std::optional<QRgb> accent);
  void setPlatformColor(std::optional<QRgb> platformPrimary);
  // A colour being tried in the accent picker: the window wears it while a drag goes
  // on, before anything is stored. The next stored accent, or the picker closing, ends it.
  Q_INVOKABLE void previewAccentColor(const QColor& color);
  Q_INVOKABLE void endAccentPreview();
  // Not owned; null means no desktop preference (light).
  void setSystemColorScheme(SystemColorScheme* source);

  const ColorScheme& scheme() const { return scheme_; }
  bool isDark() const { return scheme_.isDark(); }
  QColor seed() const { return QColor::fromRgba(scheme_.seed()); }
  QColor cardEdgeTint() const;

  TextStyle styleOf(TypeRole role) const;

  static QColor acceptContainer() { return QColor::fromRgba(0xFF4CAF50); }
  static QColor declineContainer() { return QColor::fromRgba(0xFFF44336); }
  static QColor onAnswerContainer() { return QColor::fromRgba(0xFFFFFFFF); }

  static int density() { return -1; }
  static int densityOffset() { return density() * 4; }

  qreal durationScale() const { return durationScale_; }
  void setDurationScale(qreal scale);
  Q_INVOKABLE int duration(int milliseconds) const;

  // `surface` with the surface tint laid over it as far as `elevation` (in dp) lifts it.
  Q_INVOKABLE QColor tinted(const QColor& surface, qreal elevation) const;

 signals:
  void schemeChanged();
  void typeScaleChanged();
  void durationScaleChanged();

 private:
  void rebuildScheme();

  ThemeMode mode_ = ThemeMode::system;
  std::optional<QRgb> accent_;
  std::optional<QRgb> preview_;
  std::optional<QRgb> platform_;
  QPointer<SystemColorScheme> system_;
  ColorScheme scheme_{kDefaultSeedColor, false};
  QStringList fontFamilies_;
  qreal durationScale_ = 1.0;
  Subscription localeListener_;
};

#undef PELMORA_THEME_ROLE_PROPERTY
#undef PELMORA_THEME_TYPE_PROPERTY

// The seed: the accent colour of the settings, else the platform's primary colour,
// else the product's own.
QRgb chooseSeedColor(std::optional<QRgb> accent, std::optional<QRgb> platformPrimary);

// The tint's share at an elevation in dp, by the Material 3 elevation levels.
qreal surfaceTintOpacity(qreal elevation);

// The fonts tried first for a language: the CJK languages' own Noto font, so Han
// characters take their language's shapes; none elsewhere (fontconfig's default).
QStringList fontFamiliesFor(AppLocale locale);

}  // namespace pelmora
