// Saves one large received file elsewhere as the inbox does (copyFileSafely) and tells
// how long it took and the process's peak resident memory:
//   bench_copy SOURCE TARGET  ->  "copied <milliseconds> <peak KiB>"

#include "ui/inbox/safe_file_copy.h"
#include "transfer/receive/file_system_error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

long peakKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
  }
  return -1;
}

}  // namespace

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
  std::printf("copied %lld %ld\n", static_cast<long long>(clock.elapsed()), peakKiB());
  return 0;
}
