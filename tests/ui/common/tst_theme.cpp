/*
 * Tests how the theme picks light or dark, its seed colour, durations and fonts, and how the
 * portal readers get the desktop's colour scheme and accent colour over D-Bus. The theme tests
 * feed it from an in-process colour scheme or from direct setters. The portal tests put a fake
 * settings service on the session bus, create the reader after it, and let the event loop run so
 * that replies and change signals arrive.
 */
#include "l10n/locale_settings.h"
#include "ui/common/portal_accent_color.h"
#include "ui/common/portal_color_scheme.h"
#include "ui/common/system_color_scheme.h"
#include "ui/common/theme.h"
#include "fake_portal_settings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QtTest>

#include <array>
#include <optional>

using namespace pelmora;
using namespace pelmora::test;

namespace {

// The desktop's preference as a test sets it.
class FixedColorScheme : public SystemColorScheme {
 public:
  bool prefersDark() const override { return dark; }
  // Emits even when the value stays the same, whereas assigning the field directly emits nothing
  // and suits the setup before a theme is attached.
  void set(bool next) {
    dark = next;
    emit changed();
  }
  bool dark = false;
};

// Only kPreferDark makes prefersDark() true; no preference and a light preference both count as
// light.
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
    // Declared before the theme, so it is destroyed after it and the pointer handed over stays
    // valid for the theme's whole life.
    FixedColorScheme system;
    system.dark = systemDark;
    Theme theme;
    theme.setSystemColorScheme(&system);
    theme.setThemeMode(mode);
    QCOMPARE(theme.isDark(), dark);
    // No accent or platform colour is set here, so the scheme must come from the default seed.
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
    // Drops whatever the switch to light mode emitted, so the count below covers the desktop's
    // changes alone.
    changed.clear();
    system.set(false);
    // The desktop ends up dark again, so a theme that still followed it would fail the next check.
    system.set(true);
    QVERIFY(!theme.isDark());
    QCOMPARE(changed.size(), 0);
  }

  // The accent colour outranks the platform colour, which is kept and becomes the seed again once
  // the accent is cleared.
  void accentColourReseedsTheScheme() {
    Theme theme;
    theme.setPlatformColor(0xFF112233);
    QCOMPARE(theme.seed(), QColor::fromRgba(0xFF112233));
    theme.setAccentColor(0xFFE91E63);
    QCOMPARE(theme.primary(), QColor::fromRgba(ColorScheme(0xFFE91E63, false).color(ColorRole::primary)));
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
    // The weights 20 and 235 add up to 255, and integer division drops the fraction: a tint of 100
    // over a surface of 250 gives (2000 + 58750) / 255 = 238.
    QCOMPARE(raised.green(), (tint.green() * 20 + surface.green() * 235) / 255);
    QCOMPARE(raised.blue(), (tint.blue() * 20 + surface.blue() * 235) / 255);
  }

  void scalesDurations() {
    Theme theme;
    QCOMPARE(theme.duration(300), 300);
    // Zero is a valid scale and makes each duration 0; a scale of 0.5 turns 300 into 150.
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
    // Outside the CJK language the families are those of the application's default font, not the
    // ones left from Japanese.
    QCOMPARE(theme.titleLarge().font.families(), QFont().families());
    QCOMPARE(theme.titleLarge().font.pixelSize(), 22);
    QCOMPARE(changed.size(), 2);
    // German and English share the same type scale, so this switch adds no signal to the two from
    // entering and leaving Japanese.
    setAppLocale(AppLocale::en);
    QCOMPARE(changed.size(), 2);
  }

  void portalWithoutAnswerMeansLight() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // The test holds only while nobody owns the portal's name on this bus; a real desktop portal
    // there could answer and change the result.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kPortalService));
    PortalColorScheme portal;
    QSignalSpy changed(&portal, &SystemColorScheme::changed);
    // A signal that must not come cannot be polled for, so the test gives the reader a fixed time
    // in which it could have arrived.
    QTest::qWait(200);
    QVERIFY(!portal.prefersDark());
    QCOMPARE(changed.size(), 0);
  }

  void readsThePortalsColourSchemeAtStart() {
    FakePortalSettings fake(kPreferDark);
    PortalColorScheme portal;
    // The value arrives through the event loop, so it is polled rather than checked straight after
    // construction.
    QTRY_VERIFY(portal.prefersDark());
  }

  void followsThePortalsSettingChanged() {
    FakePortalSettings fake(kPreferLight);
    PortalColorScheme portal;
    QSignalSpy changed(&portal, &SystemColorScheme::changed);
    QTest::qWait(200);
    QVERIFY(!portal.prefersDark());
    // The same key and value under another namespace, sent ahead of the portal's own; the two
    // messages together may cause one change only.
    fake.change(QStringLiteral("org.gnome.desktop.interface"), kColorScheme, kPreferDark);
    fake.change(kAppearance, kColorScheme, kPreferDark);
    QTRY_VERIFY(portal.prefersDark());
    QCOMPARE(changed.size(), 1);
    // Withdrawing the preference returns to light, just as an explicit light preference would.
    fake.change(kAppearance, kColorScheme, kNoPreference);
    QTRY_VERIFY(!portal.prefersDark());
  }

  void readsAnAccentColourOnlyFromThreeChannelsInRange_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<std::optional<QRgb>>("color");
    // Channels run from 0 to 1 and scale to 255: 0.2, 0.6 and 0.8 become 51, 153 and 204. Black
    // and white below show that both ends of the range are accepted.
    QTest::newRow("teal") << portalTriple({0.2, 0.6, 0.8}) << std::optional<QRgb>(qRgb(51, 153, 204));
    QTest::newRow("black") << portalTriple({0, 0, 0}) << std::optional<QRgb>(qRgb(0, 0, 0));
    QTest::newRow("white") << portalTriple({1, 1, 1}) << std::optional<QRgb>(qRgb(255, 255, 255));
    // The portal's way of saying none is set.
    QTest::newRow("unset") << portalTriple({-1, -1, -1}) << std::optional<QRgb>();
    // One channel out of range rejects the whole colour; it is not clamped to 1.
    QTest::newRow("above one") << portalTriple({0.5, 1.5, 0.5}) << std::optional<QRgb>();
    QTest::newRow("a number") << QVariant(uint(1)) << std::optional<QRgb>();
    QTest::newRow("a text") << QVariant(QStringLiteral("#ff0000")) << std::optional<QRgb>();
  }

  void readsAnAccentColourOnlyFromThreeChannelsInRange() {
    QFETCH(QVariant, value);
    QFETCH(std::optional<QRgb>, color);
    // Through the bus, as the portal's answer arrives.
    FakePortalSettings fake(kPreferLight, value);
    QCOMPARE(PortalAccentColor::readNow(QDBusConnection::sessionBus(), 2000), color);
  }

  void noAccentColourWithoutAPortalOrFromAnOlderOne() {
    QCOMPARE(PortalAccentColor::readNow(QDBusConnection::sessionBus(), 2000), std::optional<QRgb>());
    // This portal answers for the colour scheme but is given no accent value, which must read the
    // same as no portal at all.
    FakePortalSettings fake(kPreferLight);
    QCOMPARE(PortalAccentColor::readNow(QDBusConnection::sessionBus(), 2000), std::optional<QRgb>());
    PortalAccentColor accent;
    QSignalSpy changed(&accent, &PortalAccentColor::changed);
    QTest::qWait(200);
    QCOMPARE(accent.color(), std::optional<QRgb>());
    QCOMPARE(changed.size(), 0);
  }

  void readsTheAccentColourAtStartAndFollowsIt() {
    FakePortalSettings fake(kPreferLight, portalTriple({0.2, 0.6, 0.8}));
    const std::optional<QRgb> atStart = PortalAccentColor::readNow(QDBusConnection::sessionBus(), 2000);
    QCOMPARE(atStart, std::optional<QRgb>(qRgb(51, 153, 204)));
    // Starting from the colour already read lets the reader's own first read find nothing new, so
    // no change is emitted.
    PortalAccentColor accent(QDBusConnection::sessionBus(), atStart);
    QSignalSpy changed(&accent, &PortalAccentColor::changed);
    QTest::qWait(200);
    // The same colour read again is no change.
    QCOMPARE(changed.size(), 0);
    fake.changeAccent({1, 0, 0});
    QTRY_COMPARE(accent.color(), std::optional<QRgb>(qRgb(255, 0, 0)));
    QCOMPARE(changed.size(), 1);
    // Out-of-range channels sent as a change clear the colour that was set; the last valid one is
    // not kept.
    fake.changeAccent({-1, -1, -1});
    QTRY_COMPARE(accent.color(), std::optional<QRgb>());
  }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
