/*
 * Checks the helpers that fit text and layout to the screen: page margins, shortened names, unread
 * badges, direction marks around peer names and IP ranges, and the narrow-window limit. Nearly
 * every check is a table: the _data slot fills rows, and Qt Test runs the slot of the same name
 * once per row, fetching columns by name and type. A new column therefore needs a matching QFETCH,
 * with the same type. The tests share no state, so rows can be added or moved freely.
 */
#include "ui/common/display_text.h"
#include "ui/common/page_spacing.h"
#include "ui/common/responsive_layout.h"
#include "ui/common/view_helpers.h"

#include <QtTest>

#include <limits>

using namespace pelmora;

class TestViewHelpers : public QObject {
  Q_OBJECT

 private slots:
  void pageSpacingCentresTheColumn_data() {
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("paddingLeft");
    QTest::addColumn<qreal>("paddingRight");
    QTest::addColumn<qreal>("contentWidth");
    QTest::addColumn<qreal>("left");
    QTest::addColumn<qreal>("right");
    // The column is at most 500 wide, and what is left is halved: 1000 - 500 = 500, so 250 on each
    // side.
    QTest::newRow("wide") << 1000.0 << 0.0 << 0.0 << 500.0 << 250.0 << 250.0;
    QTest::newRow("narrow") << 300.0 << 0.0 << 0.0 << 300.0 << 0.0 << 0.0;
    // Padding is taken off before centring and then added to its own side: (1000 - 20 - 500) / 2 =
    // 240 on the left, 240 + 20 = 260 on the right. The three parts still add up to 1000.
    QTest::newRow("padding on the right") << 1000.0 << 0.0 << 20.0 << 500.0 << 240.0 << 260.0;
    // 30 - 20 - 20 is negative, so the content stops at 0 and the margins stay at the bare
    // padding.
    QTest::newRow("padding wider than the window") << 30.0 << 20.0 << 20.0 << 0.0 << 20.0 << 20.0;
    // A width that is no finite number can't be halved into margins. The column takes its full 500
    // and each side only its padding, here 0 and in the next row 8.
    QTest::newRow("not a number") << std::numeric_limits<qreal>::quiet_NaN() << 0.0 << 0.0 << 500.0 << 0.0 << 0.0;
    QTest::newRow("unbounded") << std::numeric_limits<qreal>::infinity() << 8.0 << 8.0 << 500.0 << 8.0 << 8.0;
  }

  void pageSpacingCentresTheColumn() {
    QFETCH(qreal, width);
    QFETCH(qreal, paddingLeft);
    QFETCH(qreal, paddingRight);
    QFETCH(qreal, contentWidth);
    QFETCH(qreal, left);
    QFETCH(qreal, right);
    const PageSpacing spacing = PageSpacing::fromWidth(width, paddingLeft, paddingRight);
    QCOMPARE(spacing.contentWidth, contentWidth);
    QCOMPARE(spacing.left, left);
    QCOMPARE(spacing.right, right);
  }

  // The send tab lets its list reach the sides: minimum 16, then 16 back.
  void insetsMayReachOutward() {
    const PageSpacing narrow = PageSpacing::fromWidth(400);
    QCOMPARE(narrow.insetLeft(-16, 16), 0.0);
    QCOMPARE(narrow.insetRight(-16, 16), 0.0);
    // The margins here are 240 and 260. The left inset is the larger of 240 and 16, less 16, so
    // 224; the right one adds 4 to 260. In the narrow window the margin is 0, so the minimum of 16
    // applies and 16 - 16 leaves 0.
    const PageSpacing wide = PageSpacing::fromWidth(1000, 0, 20);
    QCOMPARE(wide.insetLeft(-16, 16), 224.0);
    QCOMPARE(wide.insetRight(4), 264.0);
  }

  void truncatesLongText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString thirtyTwo = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345");
    QTest::newRow("32 units whole") << thirtyTwo << thirtyTwo;
    // The limit of 32 counts UTF-16 units and includes the dots: 29 units and three dots make 32
    // again.
    QTest::newRow("33 units cut") << thirtyTwo + u'6' << thirtyTwo.left(29) + QStringLiteral("...");
    QTest::newRow("40 characters") << QString(40, u'x') << QString(29, u'x') + QStringLiteral("...");
    QTest::newRow("empty") << QString() << QString();
    // An emoji as units 29 and 30 (0-based 28, 29): cutting after 29 would split it.
    const QString emojiAtCut = QString(28, u'a') + QStringLiteral("\U0001F600") + QStringLiteral("bbbb");
    // The text has 28 + 2 + 4 = 34 units, so it is cut. The cut moves back from 29 to 28 to keep
    // the surrogate pair whole, and the result is 31 units long.
    QTest::newRow("emoji at the cut") << emojiAtCut << QString(28, u'a') + QStringLiteral("...");
    // An emoji that ends just before the cut stays.
    const QString emojiBefore = QString(27, u'a') + QStringLiteral("\U0001F600") + QStringLiteral("bbbb");
    // Here the pair takes units 27 and 28 (0-based), so a cut after 29 units falls right behind
    // it.
    QTest::newRow("emoji before the cut") << emojiBefore
                                          << QString(27, u'a') + QStringLiteral("\U0001F600...");
  }

  void truncatesLongText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(truncateLongText(text), shown);
  }

  // Zero and negative counts give an empty text, 99 is the last number written out, and larger
  // ones share "99+".
  void badgeText_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("negative") << -3 << QString();
    QTest::newRow("one") << 1 << QStringLiteral("1");
    QTest::newRow("99") << 99 << QStringLiteral("99");
    QTest::newRow("100") << 100 << QStringLiteral("99+");
    QTest::newRow("150") << 150 << QStringLiteral("99+");
  }

  void badgeText() {
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(unreadBadgeText(count), text);
  }

  void isolatesPeerText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("Ada's phone") << QStringLiteral("\u2068Ada's phone\u2069");
    QTest::newRow("Hebrew") << QStringLiteral("\u05d0\u05d1") << QStringLiteral("\u2068\u05d0\u05d1\u2069");
    // A right-to-left override would flip what follows the name on screen.
    QTest::newRow("override removed") << QStringLiteral("photo\u202Egnp.exe")
                                      << QStringLiteral("\u2068photognp.exe\u2069");
    // The peer's own U+2069 has to go as well, or it would close the added isolate too early and
    // let the rest of the name affect the text around it.
    QTest::newRow("every embedding and isolate")
        << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069")
        << QStringLiteral("\u2068abcdefgh\u2069");
    // U+200F and U+200E open no span that needs closing, so they may stay.
    QTest::newRow("marks kept") << QStringLiteral("a\u200Fb\u200Ec") << QStringLiteral("\u2068a\u200Fb\u200Ec\u2069");
    QTest::newRow("emoji kept") << QStringLiteral("\U0001F600") << QStringLiteral("\u2068\U0001F600\u2069");
    QTest::newRow("empty") << QString() << QString();
    // Emptiness is judged after the controls are removed, so no pair of isolates is left around
    // nothing.
    QTest::newRow("only controls") << QStringLiteral("\u202E\u2066") << QString();
    // Letters keep the marks a script stacks; a peer's hundreds are cut to four.
    QTest::newRow("Vietnamese marks kept") << QStringLiteral("Vie\u0323\u0302t") << QStringLiteral("\u2068Vie\u0323\u0302t\u2069");
    QTest::newRow("marks beyond four cut") << QStringLiteral("A") + QString(9000, QChar(0x0301)) + QStringLiteral("da")
                                           << QStringLiteral("\u2068A\u0301\u0301\u0301\u0301da\u2069");
    QTest::newRow("marks with no letter") << QString(9000, QChar(0x0489))
                                          << QStringLiteral("\u2068\u0489\u0489\u0489\u0489\u2069");
    // The count starts again at each letter: five marks on a and five on b become four and four.
    QTest::newRow("each letter its own four")
        << QStringLiteral("a\u0301\u0301\u0301\u0301\u0301b\u0301\u0301\u0301\u0301\u0301")
        << QStringLiteral("\u2068a\u0301\u0301\u0301\u0301b\u0301\u0301\u0301\u0301\u2069");
    // This mark takes two UTF-16 units, so the limit has to count code points: six marks become
    // four, which are eight units.
    QTest::newRow("marks beyond the first plane") << QStringLiteral("x") + QString::fromUcs4(U"\U0001D167").repeated(6)
                                                  << QStringLiteral("\u2068x") + QString::fromUcs4(U"\U0001D167").repeated(4) + QStringLiteral("\u2069");
    // A name is one line: every break is a space, CR LF one.
    QTest::newRow("line breaks") << QStringLiteral("Ada\nphone\r\nwork\rPC\u2028x\u2029y\u0085z\u000Bv\u000Cw")
                                 << QStringLiteral("\u2068Ada phone work PC x y z v w\u2069");
    QTest::newRow("tab kept") << QStringLiteral("a\tb") << QStringLiteral("\u2068a\tb\u2069");
  }

  void isolatesPeerText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(displayPeerText(text), shown);
  }

  // An address inside right-to-left text could have its parts reordered on screen. U+2066 fixes it
  // as left to right up to U+2069.
  void isolatesIpRanges_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("range in Arabic") << QStringLiteral("\u0646\u0637\u0627\u0642 IP (\u0645\u062b\u0644 192.168.0.1-99)")
                                     << QStringLiteral("\u0646\u0637\u0627\u0642 IP (\u0645\u062b\u0644 \u2066192.168.0.1-99\u2069)");
    // Two addresses joined by a hyphen share one isolate, or they could change places. The closing
    // full stop belongs to the sentence and stays outside.
    QTest::newRow("two whole addresses") << QStringLiteral("10.0.0.1-10.0.1.255.")
                                         << QStringLiteral("\u206610.0.0.1-10.0.1.255\u2069.");
    // Four numeric parts are needed: X.X.X.0 has one, and the 1.2 of the next row has two, so both
    // stay as they are.
    QTest::newRow("each address") << QStringLiteral("X.X.X.0, 1.2.3.4 or 5.6.7.8")
                                  << QStringLiteral("X.X.X.0, \u20661.2.3.4\u2069 or \u20665.6.7.8\u2069");
    QTest::newRow("none") << QStringLiteral("IP range 1.2") << QStringLiteral("IP range 1.2");
  }

  void isolatesIpRanges() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(isolateIpRanges(text), shown);
  }

  void laysOutTextsInTheWindowsDirection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<QString>("shown");
    const QString arabicGroupHint = QStringLiteral("IP[:\u0645\u0646\u0641\u0630] (\u0645\u062b\u0644 224.0.0.192)");
    const QString arabicRangeHint = QStringLiteral("\u0646\u0637\u0627\u0642 IP (\u0645\u062b\u0644 192.168.0.1-99)");
    // A mark is added only where the first strong character points the other way. "IP" would make
    // this text left to right, so U+200F goes in front; the next row starts with Arabic and needs
    // none.
    QTest::newRow("right to left, Latin first") << arabicGroupHint << true << QChar(u'\u200F') + arabicGroupHint;
    QTest::newRow("right to left, Arabic first") << arabicRangeHint << true << arabicRangeHint;
    QTest::newRow("right to left, Latin only") << QStringLiteral("IP") << true << QStringLiteral("\u200FIP");
    QTest::newRow("left to right, Latin first") << QStringLiteral("IP[:port] (e.g. 224.0.0.192)") << false
                                                << QStringLiteral("IP[:port] (e.g. 224.0.0.192)");
    QTest::newRow("left to right, Arabic first") << arabicRangeHint << false << QChar(u'\u200E') + arabicRangeHint;
    // An isolated peer name does not decide the direction: the Arabic after it does.
    QTest::newRow("isolate first") << QStringLiteral("\u2068Desk\u2069: \u0645\u0642\u0641\u0644") << true
                                   << QStringLiteral("\u2068Desk\u2069: \u0645\u0642\u0641\u0644");
    // Digits and # are not strong characters, so nothing contradicts the window and no mark is
    // added.
    QTest::newRow("digits only") << QStringLiteral("#41284") << true << QStringLiteral("#41284");
    QTest::newRow("empty") << QString() << true << QString();
  }

  void laysOutTextsInTheWindowsDirection() {
    QFETCH(QString, text);
    QFETCH(bool, rightToLeft);
    QFETCH(QString, shown);
    QCOMPARE(inLayoutDirection(text, rightToLeft), shown);
    // What the text layout reads from it: the window's direction, wherever a letter decides.
    const bool hasLetters = shown.contains(QRegularExpression(QStringLiteral("\\p{L}")));
    // QString::isRightToLeft goes by the first strong character outside isolates. "#41284" has
    // none and reads as left to right even in a right-to-left window, hence the condition on
    // letters.
    QCOMPARE(shown.isRightToLeft(), hasLetters && rightToLeft);
  }

  // 700 itself is no longer narrow, and 699.5 shows that a fractional width isn't rounded up to
  // the limit.
  void narrowBelow700() {
    QVERIFY(ResponsiveLayout::isNarrow(699));
    QVERIFY(ResponsiveLayout::isNarrow(699.5));
    QVERIFY(!ResponsiveLayout::isNarrow(700));
    QVERIFY(!ResponsiveLayout::isNarrow(1280));
  }
};

// This main makes only a QCoreApplication, so a helper that needs fonts or windows can't be tested
// here.
QTEST_GUILESS_MAIN(TestViewHelpers)
#include "tst_view_helpers.moc"
