#include "app/heap_tuning.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/send/selected_files_notifier.h"

#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <unistd.h>

using namespace pelmora;

namespace {

qint64 residentKib() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

constexpr qint64 garbageKib = 48 * 1024;

// Leaves garbageKib of freed heap in the middle of the heap, where freeing alone never
// hands it back: small blocks, all freed but the last, which keeps the heap's top in use.
void* leaveFreedHeap() {
  std::vector<void*> blocks;
  constexpr std::size_t blockBytes = 1024;
  for (qint64 i = 0; i < garbageKib; ++i) {
    void* block = std::malloc(blockBytes);
    std::memset(block, 1, blockBytes);
    blocks.push_back(block);
  }
  void* kept = std::malloc(blockBytes);
  for (void* block : blocks) std::free(block);
  return kept;
}

struct Work {
  TransferProgressNotifier progress;
  SelectedFilesNotifier selection;
};

using Ending = std::function<void(Work&)>;

}  // namespace

Q_DECLARE_METATYPE(Ending)

// What a session or a drop of many files freed goes back to the system once it is over,
// though the program's heap thresholds keep freed pages while uploads run.
class HeapReleaseTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { keepHeapPagesAcrossReads(); }

  void releasesWhatTheWorkFreed_data() {
    QTest::addColumn<Ending>("ending");
    QTest::newRow("the last transfer ends") << Ending([](Work& work) { work.progress.removeSession("s1"); });
    QTest::newRow("the selection changes") << Ending([](Work& work) {
      CrossFile file;
      file.name = QStringLiteral("a.txt");
      file.path = QStringLiteral("/a.txt");
      QCoro::waitFor(work.selection.addFiles<CrossFile>({file}, [](const CrossFile& f) -> QCoro::Task<CrossFile> { co_return f; }));
    });
  }

  void releasesWhatTheWorkFreed() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer's allocator holds the heap itself: the C library's has nothing to hand back");
#endif
    QFETCH(Ending, ending);
    Work work;
    const FreedHeapRelease release(work.progress, work.selection);
    work.progress.registerFiles(QStringLiteral("s1"), {{QStringLiteral("f1"), 1}});

    void* kept = leaveFreedHeap();
    const qint64 withGarbage = residentKib();
    // While the transfer runs, the freed pages stay.
    QTest::qWait(int(2 * FreedHeapRelease::settleTime.count()));
    QVERIFY2(residentKib() > withGarbage - garbageKib / 2, "freed pages went while a transfer was tracked");

    ending(work);
    QTRY_VERIFY_WITH_TIMEOUT(residentKib() < withGarbage - garbageKib / 2, 5000);
    std::free(kept);
  }
};

QTEST_GUILESS_MAIN(HeapReleaseTest)
#include "tst_heap_release.moc"
