/*
 * Gives views the counted texts of the send screens in the translations current at the call, and
 * reworks two kinds of plain string without them. No result is kept, so text already handed out
 * stays in its old language until it is asked for again.
 */
#include "ui/send/send_texts.h"

#include "l10n/locale_settings.h"
#include "ui/send/duration_text.h"

namespace pelmora {

QString SendTexts::summaryStats(double totalBytes, double durationMs) {
  return uploadSummaryStats(qint64(totalBytes), qint64(durationMs), currentTranslations());
}

QString SendTexts::uploadedCount(int n) { return currentTranslations().filesUploadedCount(n); }

QString SendTexts::failedCount(int n) { return currentTranslations().filesFailedCount(n); }

QString SendTexts::moreFiles(int n) { return currentTranslations().moreCount(n); }

QString SendTexts::moreFilesLink(int n) { return currentTranslations().moreCountLink(n); }

QString SendTexts::pointingForward(const QString& text, bool rightToLeft) {
  if (!rightToLeft) return text;
  QString turned = text;
  // Both arrows are swapped in one pass; replacing one kind and then the other would turn the
  // first ones back.
  for (QChar& c : turned) {
    if (c == u'\u226B') {
      c = u'\u226A';
    } else if (c == u'\u226A') {
      c = u'\u226B';
    }
  }
  return turned;
}

QString SendTexts::digitsOnly(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    // QChar::isDigit would also let digits of other scripts through.
    if (c >= u'0' && c <= u'9') digits += c;
  }
  return digits;
}

}  // namespace pelmora
