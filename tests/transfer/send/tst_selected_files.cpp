/*
 * Exercises the selection of files to send: batches are added through a converter, clashing names
 * get a free number, paths already selected are skipped, and entries are removed singly or
 * together. addFiles returns a coroutine task that blockOn runs to its end, after which the tests
 * read the outcome from state(). A path decides whether a file is a duplicate; a name is merely
 * made unique.
 */
#include "core/container/block_on.h"
#include "transfer/send/selected_files_notifier.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace pelmora;

namespace {

// The QFile destructor flushes and closes the file on return, so a converter that runs next sees
// the full content.
void writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// A selection set up by hand: the notifier itself only appends converted files.
struct PresetSelection : SelectedFilesNotifier {
  using SelectedFilesNotifier::setState;
};

CrossFile named(const QString& name) {
  CrossFile file;
  file.name = name;
  return file;
}

// Takes what follows the last slash as the name, so /two/a.txt gives a.txt. Nothing needs to exist
// on disk, as the converter used with it returns its input.
CrossFile at(const QString& path) {
  CrossFile file = named(path.section(QLatin1Char('/'), -1));
  file.path = path;
  return file;
}


}  // namespace

class SelectedFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void addsFilesWithFreeNamesAndSkipsSelectedPaths() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("one") && QDir(dir.path()).mkpath("two") && QDir(dir.path()).mkpath("three"));
    const QString first = dir.filePath("one/a.TXT");
    const QString second = dir.filePath("two/a.TXT");
    const QString taken = dir.filePath("three/a-2.txt");
    const QString third = dir.filePath("three/a.TXT");
    for (const QString& path : {first, second, taken, third}) writeFile(path, "abc");

    SelectedFilesNotifier notifier;
    blockOn(notifier.addFiles<QString>({first, second}, crossFileFromPath));
    // The first path is already selected and drops out. a-2.txt clashes with the name given to the
    // second file and counts on to a-3.txt, not a-2-2.txt; a.TXT then finds 2 and 3 in use and
    // gets 4.
    blockOn(notifier.addFiles<QString>({first, taken, third}, crossFileFromPath));

    QStringList names;
    for (const CrossFile& file : notifier.state()) names << file.name;
    // The numbering starts at 2, skips names in use and lower-cases the extension.
    QCOMPARE(names, (QStringList{"a.TXT", "a-2.txt", "a-3.txt", "a-4.txt"}));
    QCOMPARE(notifier.state()[1].path, std::optional(second));
    QCOMPARE(notifier.state()[1].size, qint64(3));
    QCOMPARE(notifier.state()[1].fileType, FileType::text);
  }

  void failingConverterAddsNothingOfItsBatch() {
    QTemporaryDir dir;
    const QString present = dir.filePath("here.pdf");
    writeFile(present, "%PDF");
    SelectedFilesNotifier notifier;
    // The readable file stands before the missing one, so the empty state afterwards shows that a
    // batch lands whole or not at all.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             blockOn(notifier.addFiles<QString>({present, dir.filePath("gone.pdf")}, crossFileFromPath)));
    QVERIFY(notifier.state().empty());
  }

  // The second batch starts while the first still converts: the names are checked when
  // each batch lands, so the two files never share one.
  void overlappingBatchesNeverShareAName() {
    SelectedFilesNotifier notifier;
    const SelectedFilesNotifier::Converter<CrossFile> onNextTurn = [](const CrossFile& file) -> QCoro::Task<CrossFile> {
      // Even a sleep of zero suspends until the event loop turns, which keeps the batch open while
      // the next one starts.
      co_await QCoro::sleepFor(std::chrono::milliseconds(0));
      co_return file;
    };
    QCoro::Task<> first = notifier.addFiles<CrossFile>({at("/one/a.txt")}, onNextTurn);
    // A QCoro task starts running when it is called, so both batches are under way before blockOn.
    // This one repeats /one/a.txt, which is selected by the time it lands, so two files remain.
    QCoro::Task<> second = notifier.addFiles<CrossFile>({at("/two/a.txt"), at("/one/a.txt")}, onNextTurn);
    blockOn(std::move(first));
    blockOn(std::move(second));
    QStringList names;
    for (const CrossFile& file : notifier.state()) names << file.name;
    QCOMPARE(names, (QStringList{"a.txt", "a-2.txt"}));
    QCOMPARE(notifier.state()[1].path, std::optional(QStringLiteral("/two/a.txt")));
  }

  void removesOneOrAll() {
    PresetSelection notifier;
    notifier.setState({named("a"), named("b"), named("c")});
    notifier.removeAt(1);
    QCOMPARE(notifier.state().size(), std::size_t(2));
    QCOMPARE(notifier.state()[1].name, QStringLiteral("c"));
    notifier.clear();
    QVERIFY(notifier.state().empty());
  }
};

QTEST_GUILESS_MAIN(SelectedFilesTest)
#include "tst_selected_files.moc"
