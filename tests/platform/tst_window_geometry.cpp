// Where the main window opens and what is remembered of it, over display layouts that
// real desks have: one screen, two side by side, one left of or above the primary.

#include "platform/window_placement.h"
#include "store_fixture.h"

#include <QTest>

#include <limits>

using namespace pelmora;

// These declarations let the types be used as columns of the data tables. The macro specialises a
// Qt template, so it stands outside the anonymous namespace below.
Q_DECLARE_METATYPE(std::vector<DisplayArea>)
Q_DECLARE_METATYPE(WindowDimensions)
Q_DECLARE_METATYPE(WindowPlacementPlan)
Q_DECLARE_METATYPE(std::optional<QPointF>)

namespace {

// Coordinates that are not finite stand for damaged records. NaN compares false with everything,
// so range checks must be written to fail on it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A display with a 40 px panel at its bottom.
DisplayArea display(double x, double y, double w, double h, double panel = 40) {
  // The first rectangle is the whole display, the second its free area. For 1920 × 1080 with the
  // default panel the free area is 1920 × 1040.
  return {QRectF(x, y, w, h), QRectF(x, y, w, h - panel)};
}

// In these layouts the primary display comes first, which is why the tests pass index 0 for it.
const std::vector<DisplayArea> one{display(0, 0, 1920, 1080)};
const std::vector<DisplayArea> sideBySide{display(0, 0, 1920, 1080), display(1920, 0, 1920, 1080)};
// The left display covers x from -1280 up to 0 and is 56 px shorter than the primary, so a strip
// below it belongs to no display.
const std::vector<DisplayArea> leftOfPrimary{display(0, 0, 1920, 1080), display(-1280, 0, 1280, 1024)};
const std::vector<DisplayArea> above{display(0, 0, 1920, 1080), display(0, -1080, 1920, 1080)};

// The default size centred on the free area of the single 1920 × 1080 display.
const WindowPlacementPlan centredOnOne{QPointF(550, 180), QSizeF(820, 680), false};

}  // namespace

class WindowGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  // The default is 820 × 680, cut down to the free area. With a panel on 1024 × 600, the height
  // becomes 600 - 40 = 560.
  void defaultSizeFitsThePrimaryDisplay_data() {
    QTest::addColumn<DisplayArea>("primary");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("1920x1080") << display(0, 0, 1920, 1080) << QSizeF(820, 680);
    QTest::newRow("1024x600") << display(0, 0, 1024, 600, 0) << QSizeF(820, 600);
    QTest::newRow("1024x600 with a panel") << display(0, 0, 1024, 600) << QSizeF(820, 560);
    // The minimum height of 500 wins over the display: 680 is cut to 480 and then raised to 500,
    // although that is 20 px more than there is.
    QTest::newRow("800x480 stays at the minimum height") << display(0, 0, 800, 480, 0) << QSizeF(800, 500);
    // An empty free area counts as unknown, and the whole display is used instead: the result is
    // 600 high and not the minimum of 500.
    QTest::newRow("no free area given") << DisplayArea{QRectF(0, 0, 1024, 600), QRectF()} << QSizeF(820, 600);
  }
  void defaultSizeFitsThePrimaryDisplay() {
    QFETCH(DisplayArea, primary);
    QFETCH(QSizeF, expected);
    QCOMPARE(defaultWindowSize(primary), expected);
  }

  // A display holds its left and top edges but not its right and bottom ones, so that a point on a
  // shared edge belongs to one display. QRectF::contains would also accept the far edges.
  void isOnScreenWhenSomeDisplayHoldsThePosition_data() {
    QTest::addColumn<std::vector<DisplayArea>>("displays");
    QTest::addColumn<std::optional<QPointF>>("position");
    QTest::addColumn<bool>("expected");
    const auto row = [](const char* name, const std::vector<DisplayArea>& displays, std::optional<QPointF> p,
                        bool expected) { QTest::newRow(name) << displays << p << expected; };
    row("one: origin", one, QPointF(0, 0), true);
    row("one: last pixel", one, QPointF(1919.5, 1079.5), true);
    row("one: right edge", one, QPointF(1920, 0), false);
    row("one: bottom edge", one, QPointF(0, 1080), false);
    row("one: left of it", one, QPointF(-200, 50), false);
    row("one: above it", one, QPointF(100, -1), false);
    row("one: none", one, std::nullopt, false);
    row("one: NaN x", one, QPointF(kNaN, 10), false);
    row("one: NaN y", one, QPointF(10, kNaN), false);
    row("one: infinite", one, QPointF(kInf, 0), false);
    row("side by side: second display", sideBySide, QPointF(3000, 500), true);
    row("side by side: below both", sideBySide, QPointF(100, 1500), false);
    // The two displays end at 1920 + 1920 = 3840, which is the first x outside them.
    row("side by side: right of both", sideBySide, QPointF(3840, 0), false);
    row("left of primary", leftOfPrimary, QPointF(-200, 100), true);
    row("left of primary: beyond it", leftOfPrimary, QPointF(-1281, 100), false);
    // The layout's bounding box would hold y = 1030, but the left display ends at 1024. Each
    // display has to be tested on its own.
    row("left of primary: below the shorter one", leftOfPrimary, QPointF(-200, 1030), false);
    row("above", above, QPointF(100, -500), true);
    // Without displays no position is on screen, not even the origin.
    row("no displays", {}, QPointF(0, 0), false);
  }
  void isOnScreenWhenSomeDisplayHoldsThePosition() {
    QFETCH(std::vector<DisplayArea>, displays);
    QFETCH(std::optional<QPointF>, position);
    QFETCH(bool, expected);
    QCOMPARE(isOnScreen(position, displays), expected);
  }

  void placesTheWindowOnItsDisplayOrCentred_data() {
    QTest::addColumn<std::vector<DisplayArea>>("displays");
    QTest::addColumn<WindowDimensions>("stored");
    QTest::addColumn<QMarginsF>("frame");
    QTest::addColumn<WindowPlacementPlan>("expected");
    // The helper takes the frame last so that most rows can leave it out. It streams the values in
    // the order of the columns above, which Qt Test checks by type.
    const auto row = [](const char* name, const std::vector<DisplayArea>& displays, WindowDimensions stored,
                        WindowPlacementPlan expected, QMarginsF frame = {}) {
      QTest::newRow(name) << displays << stored << frame << expected;
    };
    // Centring uses the free area: x = (1920 - 820) / 2 = 550 and y = (1040 - 680) / 2 = 180.
    row("first start", one, {}, centredOnOne);
    row("stored and on screen", one, {QPointF(100, 50), QSizeF(900, 700)}, {QPointF(100, 50), QSizeF(900, 700), true});
    // A position off every display discards the whole record. The stored 900 × 700 is dropped too,
    // and the default size is used.
    row("left of the only display", one, {QPointF(-200, 50), QSizeF(900, 700)}, centredOnOne);
    row("below two side by side", sideBySide, {QPointF(100, 1500), QSizeF(900, 700)}, centredOnOne);
    row("on the second of two", sideBySide, {QPointF(2000, 100), QSizeF(900, 700)},
        {QPointF(2000, 100), QSizeF(900, 700), true});
    row("on the display left of the primary", leftOfPrimary, {QPointF(-1000, 100), QSizeF(820, 680)},
        {QPointF(-1000, 100), QSizeF(820, 680), true});
    // The corner is on the left display, but the right edge would reach -300 + 820 = 520, across
    // the primary. The window moves left until it ends at x = 0, which gives -820.
    row("moved back inside the left display", leftOfPrimary, {QPointF(-300, 100), QSizeF(820, 680)},
        {QPointF(-820, 100), QSizeF(820, 680), true});
    row("on the display above", above, {QPointF(100, -1000), QSizeF(820, 680)},
        {QPointF(100, -1000), QSizeF(820, 680), true});
    // The size is cut to the free area, so the height is 1080 - 40 = 1040 and not the full display
    // height.
    row("2560x1440 stored on 1920x1080", one, {QPointF(0, 0), QSizeF(2560, 1440)},
        {QPointF(0, 0), QSizeF(1920, 1040), true});
    // The size is that of the client area, while the position is that of the frame. The frame's
    // share comes off the free area: 1920 - 1 - 1 = 1918 and 1040 - 30 - 1 = 1009.
    row("the frame fits too", one, {QPointF(0, 0), QSizeF(1920, 1080)}, {QPointF(0, 0), QSizeF(1918, 1009), true},
        QMarginsF(1, 30, 1, 1));
    row("never below the minimum", one, {QPointF(10, 10), QSizeF(100, 100)}, {QPointF(10, 10), QSizeF(400, 500), true});
    // The size becomes 800 × 500, 20 px too tall for the display. Fitting the bottom edge would
    // put y at -20, so the top left corner wins and the window stays at 0, 0.
    row("minimum larger than a small display", {display(0, 0, 800, 480, 0)}, {QPointF(300, 100), QSizeF(900, 700)},
        {QPointF(0, 0), QSizeF(800, 500), true});
    row("NaN position", one, {QPointF(kNaN, 10), QSizeF(900, 700)}, centredOnOne);
    // One unusable dimension discards both, so the valid height of 700 is not kept either. The
    // position is still good, and the plan counts as restored.
    row("negative width: default size in place", one, {QPointF(10, 20), QSizeF(-5, 700)},
        {QPointF(10, 20), QSizeF(820, 680), true});
    row("zero height: default size in place", one, {QPointF(10, 20), QSizeF(900, 0)},
        {QPointF(10, 20), QSizeF(820, 680), true});
    row("infinite width: default size in place", one, {QPointF(10, 20), QSizeF(kInf, 700)},
        {QPointF(10, 20), QSizeF(820, 680), true});
    // A size alone is not enough: the plan falls back to the default size as well as the centred
    // position.
    row("size without position", one, {std::nullopt, QSizeF(900, 700)}, centredOnOne);
  }
  void placesTheWindowOnItsDisplayOrCentred() {
    QFETCH(std::vector<DisplayArea>, displays);
    QFETCH(WindowDimensions, stored);
    QFETCH(QMarginsF, frame);
    QFETCH(WindowPlacementPlan, expected);
    // The 0 is the index of the primary display, where the window is centred when the stored place
    // cannot be used.
    const WindowPlacementPlan plan = placementFor(stored, displays, 0, frame);
    // Comparing field by field makes a failure name the field that differs.
    QCOMPARE(plan.framePosition, expected.framePosition);
    QCOMPARE(plan.size, expected.size);
    QCOMPARE(plan.restored, expected.restored);
  }

  void restoresWhatTheStoreHolds_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<WindowPlacementPlan>("expected");
    QTest::newRow("integers") << "{\"x\":10,\"y\":20,\"width\":900,\"height\":700}"
                              << WindowPlacementPlan{QPointF(10, 20), QSizeF(900, 700), true};
    QTest::newRow("doubles") << "{\"x\":10.5,\"y\":20.0,\"width\":900.0,\"height\":700.0}"
                             << WindowPlacementPlan{QPointF(10.5, 20), QSizeF(900, 700), true};
    // The older keys hold only a size here: without a position the window is centred.
    QTest::newRow("without height") << "{\"x\":10,\"y\":20,\"width\":900}" << centredOnOne;
    // 1e400 is beyond the largest double, about 1.8e308, so the record gives no usable position
    // and the window is centred.
    QTest::newRow("1e400") << "{\"x\":1e400,\"y\":20,\"width\":900,\"height\":700}" << centredOnOne;
    QTest::newRow("-5 wide") << "{\"x\":10,\"y\":20,\"width\":-5,\"height\":700}"
                             << WindowPlacementPlan{QPointF(10, 20), QSizeF(820, 680), true};
    QTest::newRow("not JSON") << "x=10" << centredOnOne;
  }
  void restoresWhatTheStoreHolds() {
    QFETCH(QString, record);
    QFETCH(WindowPlacementPlan, expected);
    StoreFixture store;
    // The record is a string that itself holds JSON. The older width and height keys are always
    // present and differ from the default size, so a plan that took its size from them would show
    // 1000 × 800.
    store.writeStore({{"version", PersistenceService::schemaVersion},
                      {"window_dimensions", record.toStdString()},
                      {"window_width", 1000.0},
                      {"window_height", 800.0}});
    const auto persistence = store.open();
    const WindowPlacementPlan plan = WindowPlacement(*persistence).restore(one, 0);
    QCOMPARE(plan.framePosition, expected.framePosition);
    QCOMPARE(plan.size, expected.size);
    QCOMPARE(plan.restored, expected.restored);
  }

  void savesOnlyPositionsOnADisplay_data() {
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("saved");
    QTest::newRow("on the second display") << QPointF(2000, 30) << QSizeF(900, 700) << true;
    QTest::newRow("left of both") << QPointF(-200, 50) << QSizeF(900, 700) << false;
    QTest::newRow("beyond the last display") << QPointF(3900, 50) << QSizeF(900, 700) << false;
    QTest::newRow("below both") << QPointF(100, 1500) << QSizeF(900, 700) << false;
    QTest::newRow("NaN") << QPointF(kNaN, 50) << QSizeF(900, 700) << false;
    // The position is fine here, but an empty size must not be stored either.
    QTest::newRow("no size") << QPointF(100, 50) << QSizeF(0, 0) << false;
  }
  void savesOnlyPositionsOnADisplay() {
    QFETCH(QPointF, position);
    QFETCH(QSizeF, size);
    QFETCH(bool, saved);
    StoreFixture store;
    const auto persistence = store.open();
    WindowPlacement placement(*persistence);
    // A good placement is stored first. A refused save must leave it as it was, which an empty
    // store could not show.
    QVERIFY(placement.save(QPointF(100, 50), QSizeF(820, 680), sideBySide));

    QCOMPARE(placement.save(position, size, sideBySide), saved);
    const WindowDimensions expected = saved ? WindowDimensions{position, size}
                                            : WindowDimensions{QPointF(100, 50), QSizeF(820, 680)};
    QCOMPARE(persistence->getWindowDimensions(), expected);
    // Reads the file itself and not the service's copy. The text is compared exactly, so the key
    // order and the .0 of whole doubles are part of the format.
    if (!saved) {
      QCOMPARE(QString::fromStdString(store.readStore()["window_dimensions"].get<std::string>()),
               QStringLiteral("{\"x\":100.0,\"y\":50.0,\"width\":820.0,\"height\":680.0}"));
    }
  }

  void aSavedPlacementComesBackUnchanged() {
    StoreFixture store;
    const auto persistence = store.open();
    WindowPlacement placement(*persistence);
    // The plan lies well inside the left display even with the frame, so no clamping hides an
    // error. Its half pixel shows whether the fraction survives the store.
    WindowPlacementPlan plan{QPointF(-1100.5, 77), QSizeF(833, 611), true};
    // Each round saves what the last one restored. An offset by the 28 px top margin, for
    // instance, would fail in the first round.
    for (int round = 0; round < 10; ++round) {
      QVERIFY(placement.save(plan.framePosition, plan.size, leftOfPrimary));
      // The frame is known only on restoring. It may limit the size but must not shift the
      // position.
      const WindowPlacementPlan next = placement.restore(leftOfPrimary, 0, QMarginsF(2, 28, 2, 2));
      QCOMPARE(next, plan);
      plan = next;
    }
  }
};

// Placement works on plain rectangles, so no GUI application or platform plugin is needed.
QTEST_GUILESS_MAIN(WindowGeometryTest)
#include "tst_window_geometry.moc"
