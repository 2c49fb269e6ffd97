// Saves one large received file elsewhere as the inbox does (copyFileSafely) and tells
// how long it took and the process's peak resident memory:
//   bench_copy SOURCE TARGET  ->  "copied <milliseconds> <peak KiB>"

#include "../../core/peak_memory.h"
#include "ui/inbox/safe_file_copy.h"
#include "transfer/receive/file_system_error.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: bench_copy SOURCE TARGET\n");
    return 2;
  }
  QElapsedTimer clock;
  clock.start();
  try {
    pelmora::copyFileSafely(args[1], args[2], false);
  } catch (const pelmora::FileSystemError& error) {
    std::fprintf(stderr, "%s\n", error.text().toUtf8().constData());
    return 1;
  }
  std::printf("copied %lld %ld\n", static_cast<long long>(clock.elapsed()), pelmora::test::peakResidentKib());
  return 0;
}
