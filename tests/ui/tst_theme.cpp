/*
 * Checks how the theme settles on light or dark, takes its colours from a seed, and scales
 * durations and type. Theme tests feed the desktop's preference in through an in-process stub.
 * Portal tests instead put a fake settings object on the session bus under the portal's own name
 * and let PortalColorScheme talk to it over D-Bus, so they need a running session bus on which
 * nobody else owns that name. The app locale is process-wide and carries over from one test to the
 * next.
 */
#include "l10n/locale_settings.h"
#include "ui/common/portal_color_scheme.h"
#include "ui/common/system_color_scheme.h"
#include "ui/common/theme.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QtTest>

using namespace pelmora;

namespace {

// The desktop's preference as a test sets it.
class FixedColorScheme : public SystemColorScheme {
 public:
  bool prefersDark() const override { return dark; }
  void set(bool next) {
    dark = next;
    emit changed();
  }
  bool dark = false;
};

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The desktop portal's settings object, on a bus connection of its own.
class FakePortalSettings : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  explicit FakePortalSettings(uint scheme)
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"))),
        scheme_(scheme) {
    // The object goes up before the name is claimed, so a client that sees the name finds the
    // object behind it.
    bus_.registerObject(kPortalPath, this, QDBusConnection::ExportAllSlots);
    if (!bus_.registerService(kPortalService)) qFatal("cannot own the portal name");
  }
  ~FakePortalSettings() override {
    bus_.unregisterService(kPortalService);
    bus_.unregisterObject(kPortalPath);
    // connectToBus hands back an existing connection of the same name, so this one is closed for
    // the next fake to open a fresh one.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
  }

  // Broadcasts any group and key, but updates what Read answers only for the appearance colour
  // scheme.
  void change(const QString& group, const QString& key, uint scheme) {
    if (group == kAppearance && key == kColorScheme) scheme_ = scheme;
    QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"));
    // The wrapping makes the third argument travel as a D-Bus variant instead of a bare uint.
    signal << group << key << QVariant::fromValue(QDBusVariant(scheme));
    bus_.send(signal);
  }

 public slots:
  // The portal answers a variant that holds the value's variant.
  QDBusVariant Read(const QString& group, const QString& key) {
    if (group != kAppearance || key != kColorScheme) return QDBusVariant(QString());
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
  }

 private:
  QDBusConnection bus_;
  uint scheme_;
};

constexpr uint kNoPreference = 0;
constexpr uint kPreferDark = 1;
constexpr uint kPreferLight = 2;

}  // namespace

class TestTheme : public QObject {
  Q_OBJECT

 private slots:
  void followsModeAndSystemPreference_data() {
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<bool>("systemDark");
    QTest::addColumn<bool>("dark");
    QTest::newRow("system, desktop light") << ThemeMode::system << false << false;
    QTest::newRow("system, desktop dark") << ThemeMode::system << true << true;
    QTest::newRow("light over a dark desktop") << ThemeMode::light << true << false;
    QTest::newRow("dark over a light desktop") << ThemeMode::dark << false << true;
  }

  void followsModeAndSystemPreference() {
    QFETCH(ThemeMode, mode);
    QFETCH(bool, systemDark);
    QFETCH(bool, dark);
    FixedColorScheme system;
    // Set before the theme is attached and without a signal, so the theme has to pick up the
    // current value itself.
    system.dark = systemDark;
    Theme theme;
    theme.setSystemColorScheme(&system);
    theme.setThemeMode(mode);
    QCOMPARE(theme.isDark(), dark);
    QCOMPARE(theme.scheme(), ColorScheme(kDefaultSeedColor, dark));
  }

  void systemModeIsLightWithoutADesktopPreference() {
    Theme theme;
    QVERIFY(!theme.isDark());
    QCOMPARE(theme.seed(), QColor::fromRgba(kDefaultSeedColor));
  }

  void changesWithTheDesktopOnlyInSystemMode() {
    FixedColorScheme system;
    Theme theme;
    theme.setSystemColorScheme(&system);
    QSignalSpy changed(&theme, &Theme::schemeChanged);
    system.set(true);
    QVERIFY(theme.isDark());
    QCOMPARE(changed.size(), 1);
    theme.setThemeMode(ThemeMode::light);
    // Discards what the mode switch emitted, so only the desktop flips below are counted. They end
    // on dark, the opposite of the forced light.
    changed.clear();
    system.set(false);
    system.set(true);
    QVERIFY(!theme.isDark());
    QCOMPARE(changed.size(), 0);
  }

  void accentColourReseedsTheScheme() {
    Theme theme;
    theme.setPlatformColor(0xFF112233);
    QCOMPARE(theme.seed(), QColor::fromRgba(0xFF112233));
    theme.setAccentColor(0xFFE91E63);
    QCOMPARE(theme.primary(), QColor::fromRgba(ColorScheme(0xFFE91E63, false).color(ColorRole::primary)));
    // The platform colour set earlier was only overridden by the accent, so clearing the accent
    // brings it back.
    theme.setAccentColor(std::nullopt);
    QCOMPARE(theme.seed(), QColor::fromRgba(0xFF112233));
  }

  void tintsTheSurfaceWithThePrimaryTone() {
    Theme theme;
    const QColor surface = theme.surface();
    QCOMPARE(theme.tinted(surface, 0), surface);
    const QColor raised = theme.tinted(surface, 3);
    const QColor tint = theme.surfaceTint();
    // 8 % of the tint over the surface.
    QCOMPARE(raised.red(), (tint.red() * 20 + surface.red() * 235) / 255);
    // The weight is an 8-bit alpha: 0.08 x 255 = 20.4, cut to 20, leaving 235 for the surface. A
    // tint of 100 over 250 gives (2000 + 58750) / 255 = 238.
    QCOMPARE(raised.green(), (tint.green() * 20 + surface.green() * 235) / 255);
    QCOMPARE(raised.blue(), (tint.blue() * 20 + surface.blue() * 235) / 255);
  }

  void scalesDurations() {
    Theme theme;
    QCOMPARE(theme.duration(300), 300);
    theme.setDurationScale(0);
    QCOMPARE(theme.duration(300), 0);
    theme.setDurationScale(0.5);
    QCOMPARE(theme.duration(300), 150);
  }

  void typeScaleUsesTheLanguagesCjkFont() {
    Theme theme;
    QSignalSpy changed(&theme, &Theme::typeScaleChanged);
    setAppLocale(AppLocale::ja);
    QCOMPARE(theme.bodyLarge().font.families(), QStringList{QStringLiteral("Noto Sans CJK JP")});
    QCOMPARE(theme.bodyLarge().font.pixelSize(), 16);
    QCOMPARE(theme.bodyLarge().lineHeight, 24);
    setAppLocale(AppLocale::de);
    QCOMPARE(theme.titleLarge().font.families(), QFont().families());
    QCOMPARE(theme.titleLarge().font.pixelSize(), 22);
    QCOMPARE(changed.size(), 2);
    // No signal is expected from German to English; the two earlier switches, into and out of the
    // Japanese font, are the ones counted.
    setAppLocale(AppLocale::en);
    QCOMPARE(changed.size(), 2);
  }

  void portalWithoutAnswerMeansLight() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kPortalService));
    PortalColorScheme portal;
    QSignalSpy changed(&portal, &SystemColorScheme::changed);
    // A signal that should not come cannot be waited for, so the event loop gets a fixed 200 ms in
    // which a late one would show.
    QTest::qWait(200);
    QVERIFY(!portal.prefersDark());
    QCOMPARE(changed.size(), 0);
  }

  void readsThePortalsColourSchemeAtStart() {
    FakePortalSettings fake(kPreferDark);
    PortalColorScheme portal;
    // Read runs on this same thread, so the answer arrives only while the event loop spins, which
    // QTRY_VERIFY does until its timeout.
    QTRY_VERIFY(portal.prefersDark());
  }

  void followsThePortalsSettingChanged() {
    FakePortalSettings fake(kPreferLight);
    PortalColorScheme portal;
    QSignalSpy changed(&portal, &SystemColorScheme::changed);
    QTest::qWait(200);
    QVERIFY(!portal.prefersDark());
    fake.change(QStringLiteral("org.gnome.desktop.interface"), kColorScheme, kPreferDark);
    fake.change(kAppearance, kColorScheme, kPreferDark);
    QTRY_VERIFY(portal.prefersDark());
    // Two broadcasts carried dark, yet only one change may be reported.
    QCOMPARE(changed.size(), 1);
    // No preference after dark must fall back to light, not keep the last value.
    fake.change(kAppearance, kColorScheme, kNoPreference);
    QTRY_VERIFY(!portal.prefersDark());
  }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
