/*
 * Checks the functions that turn sizes, durations, paths and history entries into the short texts
 * the interface shows. Most tests are table-driven: a _data slot lists inputs with expected texts,
 * and the slot of the same name runs once for each row. Translations and the time zone are passed
 * in explicitly, so the results do not depend on the machine's settings.
 */
#include "l10n/locale_settings.h"
#include "ui/common/file_labels.h"
#include "ui/common/file_size_text.h"
#include "ui/common/history_entry_subtitle.h"
#include "ui/send/duration_text.h"
#include "ui/send/send_texts.h"

#include <QtTest>

using namespace pelmora;

class TestSendTexts : public QObject {
  Q_OBJECT

 private slots:
  void formatsFileSizes_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "0 B";
    QTest::newRow("last byte count") << qint64(1023) << "1023 B";
    QTest::newRow("one kilobyte") << qint64(1024) << "1 KB";
    QTest::newRow("1.5 KB rounds up") << qint64(1536) << "2 KB";
    // 2560 / 1024 is exactly 2.5. Rounding halves to even would give 2, so this row, unlike the
    // one for 1.5, proves that halves go up.
    QTest::newRow("2.5 KB rounds up") << qint64(2560) << "3 KB";
    // The unit is chosen from the byte count before rounding: 1023.999 KB is still below a
    // megabyte, so it reads 1024 KB and not 1.0 MB.
    QTest::newRow("last kilobyte count") << qint64(1'048'575) << "1024 KB";
    QTest::newRow("one megabyte") << qint64(1'048'576) << "1.0 MB";
    // 1'310'720 / 1'048'576 is exactly 1.25, a half at the second decimal, which goes up to 1.3.
    QTest::newRow("1.25 MB rounds up") << qint64(1'310'720) << "1.3 MB";
    QTest::newRow("just under a gigabyte") << qint64(1'073'741'823) << "1024.0 MB";
    QTest::newRow("1.5 GB") << qint64(1'610'612'736) << "1.5 GB";
    // The largest qint64 is 2^63 - 1; divided by 2^30 and rounded to one decimal it gives 2^33,
    // with no overflow on the way.
    QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << "8589934592.0 GB";
  }

  void formatsFileSizes() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(formatFileSize(bytes), text);
  }

  void turnsArrowsAlongTheReadingDirection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<QString>("shown");
    QTest::newRow("left to right as written") << QStringLiteral("+6 more \u226B") << false
                                              << QStringLiteral("+6 more \u226B");
    QTest::newRow("right to left points left")
        << QStringLiteral("+6 \u0645\u0644\u0641\u0627\u062A \u226B") << true
        << QStringLiteral("+6 \u0645\u0644\u0641\u0627\u062A \u226A");
    // Both signs must be swapped in one pass. Replacing one kind and then the other would turn the
    // first ones back.
    QTest::newRow("both ways swap") << QStringLiteral("\u226A a \u226B") << true << QStringLiteral("\u226B a \u226A");
    QTest::newRow("other marks stay") << QStringLiteral("(a) \u00BB >") << true << QStringLiteral("(a) \u00BB >");
  }

  void turnsArrowsAlongTheReadingDirection() {
    QFETCH(QString, text);
    QFETCH(bool, rightToLeft);
    QFETCH(QString, shown);
    QCOMPARE(SendTexts::pointingForward(text, rightToLeft), shown);
  }

  void formatsDurations_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    QTest::newRow("nothing") << qint64(0) << "0ms" << "0мс";
    QTest::newRow("negative counts as nothing") << qint64(-5) << "0ms" << "0мс";
    QTest::newRow("under a second") << qint64(999) << "999ms" << "999мс";
    QTest::newRow("one second") << qint64(1000) << "1s" << "1с";
    QTest::newRow("a minute and a second") << qint64(61'000) << "1m 1s" << "1м 1с";
    // The zero minutes stay between hours and seconds, while 61 s has no leading hours.
    QTest::newRow("an hour and a second") << qint64(3'601'000) << "1h 0m 1s" << "1ч 0м 1с";
  }

  void formatsDurations() {
    QFETCH(qint64, ms);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    // Takes each language's translations directly, so the application's locale is not changed for
    // other tests.
    auto& locales = LocaleSettings::instance();
    QCOMPARE(formatDuration(ms, *locales.translationsFor(AppLocale::en)), english);
    QCOMPARE(formatDuration(ms, *locales.translationsFor(AppLocale::ru)), russian);
  }

  void labelsExtensions_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("label");
    QTest::newRow("last extension") << "/home/ada/archive.tar.gz" << "GZ";
    QTest::newRow("four letters") << "photo.jpeg" << "JPEG";
    QTest::newRow("too long") << "backup.sqlite" << "FILE";
    QTest::newRow("none") << "README" << "FILE";
    // The only dot starts the name, so what follows it is not an extension.
    QTest::newRow("a dot name") << "/home/ada/.bashrc" << "FILE";
    // Only the part after the last slash counts; the dot in "v1.2" must not yield a label.
    QTest::newRow("a folder with a dot") << "/home/ada/v1.2/notes" << "FILE";
    QTest::newRow("no path") << "" << "FILE";
  }

  void labelsExtensions() {
    QFETCH(QString, path);
    QFETCH(QString, label);
    const auto& english = *LocaleSettings::instance().translationsFor(AppLocale::en);
    // An empty path in the table stands for std::nullopt, the case of a file without a path.
    QCOMPARE(fileExtensionLabel(path.isEmpty() ? std::nullopt : std::optional(path), english), label);
  }

  void namesTheFolderOfAPickedFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::newRow("posix") << "/home/ada/Documents/x.pdf" << "Documents";
    QTest::newRow("windows") << "C:\\Users\\me\\Documents\\x.pdf" << "Documents";
    QTest::newRow("root") << "/x.pdf" << "";
    QTest::newRow("bare name") << "x.pdf" << "";
    QTest::newRow("dot folder") << "./x.pdf" << "";
  }

  void namesTheFolderOfAPickedFile() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    // A missing folder name and an empty one compare alike here, so the rows expecting "" accept
    // either.
    QCOMPARE(pickedFileFolderName(path).value_or(QString()), folder);
  }

  void subtitlesAHistoryEntry() {
    HistoryEntry entry;
    // 1536 B is 1.5 KB, which the subtitle shows as "2 KB".
    entry.fileSize = 1536;
    entry.timestamp = QDateTime(QDate(2026, 3, 4), QTime(17, 5), QTimeZone::utc());
    const QTimeZone utc = QTimeZone::utc();
    // The size is enclosed in U+2066 and U+2069 to keep its own left-to-right order, and U+202F, a
    // narrow no-break space, stands before PM.
    QCOMPARE(historyEntrySubtitle(entry, std::nullopt, AppLocale::en, utc), QStringLiteral("\u20662 KB\u2069 • 3/4/2026 5:05\u202fPM"));
    QCOMPARE(historyEntrySubtitle(entry, std::nullopt, AppLocale::de, utc), QStringLiteral("\u20662 KB\u2069 • 4.3.2026 17:05"));
    // A peer's name cannot turn the line round.
    QCOMPARE(historyEntrySubtitle(entry, QStringLiteral("Ada\u202E"), AppLocale::de, utc),
             QStringLiteral("\u2068Ada\u2069 • \u20662 KB\u2069 • 4.3.2026 17:05"));
  }
};

QTEST_GUILESS_MAIN(TestSendTexts)
#include "tst_send_texts.moc"
