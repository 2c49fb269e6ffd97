#include "ui/common/display_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace pelmora {

namespace {

constexpr qsizetype kLongTextLimit = 32;
constexpr qsizetype kLongTextKept = 29;
constexpr int kBadgeCountLimit = 99;

constexpr char16_t kLeftToRightIsolate = u'\u2066';
constexpr char16_t kFirstStrongIsolate = u'\u2068';
constexpr char16_t kPopDirectionalIsolate = u'\u2069';
constexpr char16_t kLeftToRightMark = u'\u200E';
constexpr char16_t kRightToLeftMark = u'\u200F';

// Scripts stack two or three marks on a letter; a peer's hundreds would draw a column
// across whatever stands above and below the name.
constexpr int kMarksPerLetter = 4;

// LRE, RLE, PDF, LRO, RLO and LRI, RLI, FSI, PDI.
bool isBidiControl(QChar c) {
  const char16_t unit = c.unicode();
  return (unit >= u'\u202A' && unit <= u'\u202E') || (unit >= u'\u2066' && unit <= u'\u2069');
}

bool isMark(char32_t codePoint) {
  const QChar::Category category = QChar::category(codePoint);
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
         category == QChar::Mark_Enclosing;
}

// LF, VT, FF, CR, NEL, and the line and paragraph separators.
bool isLineBreak(char32_t codePoint) {
  return (codePoint >= U'\n' && codePoint <= U'\r') || codePoint == U'\u0085' || codePoint == U'\u2028' ||
         codePoint == U'\u2029';
}

}  // namespace

QString truncateLongText(const QString& text) {
  if (text.size() <= kLongTextLimit) return text;
  const qsizetype kept = text.at(kLongTextKept - 1).isHighSurrogate() ? kLongTextKept - 1 : kLongTextKept;
  return text.left(kept) + QStringLiteral("...");
}

QString displayPeerText(const QString& text) {
  QString shown;
  shown.reserve(text.size() + 2);
  int marks = 0;
  bool afterReturn = false;
  for (const uint unit : QStringView(text).toUcs4()) {
    const auto codePoint = char32_t(unit);
    if (codePoint < 0x10000 && isBidiControl(QChar(char16_t(codePoint)))) continue;
    const bool mark = isMark(codePoint);
    marks = mark ? marks + 1 : 0;
    if (marks > kMarksPerLetter) continue;
    // A name is one line: CR LF is one space like any other break.
    const bool lineBreak = isLineBreak(codePoint);
    if (lineBreak && !(codePoint == U'\n' && afterReturn)) shown.append(u' ');
    afterReturn = codePoint == U'\r';
    if (!lineBreak) shown.append(QChar::fromUcs4(codePoint));
  }
  if (shown.isEmpty()) return shown;
  return QChar(kFirstStrongIsolate) + shown + QChar(kPopDirectionalIsolate);
}

QString isolateIpRanges(const QString& text) {
  // An address, then optionally a dash and the last part or a whole second address.
  static const QRegularExpression range(QStringLiteral("(\\d+(?:\\.\\d+){3}(?:-\\d+(?:\\.\\d+){3}|-\\d+)?)"));
  QString shown = text;
  shown.replace(range, QChar(kLeftToRightIsolate) + QStringLiteral("\\1") + QChar(kPopDirectionalIsolate));
  return shown;
}

QString inLayoutDirection(const QString& text, bool rightToLeft) {
  // A text with no letter at all (digits, signs) reads the same either way.
  const bool hasLetters = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
    const QChar::Direction direction = c.direction();
    return direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL;
  });
  if (!hasLetters || text.isRightToLeft() == rightToLeft) return text;
  return QChar(rightToLeft ? kRightToLeftMark : kLeftToRightMark) + text;
}

QString unreadBadgeText(int count) {
  if (count <= 0) return {};
  if (count > kBadgeCountLimit) return QStringLiteral("99+");
  return QString::number(count);
}

}  // namespace pelmora
