#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace pelmora::test {

// The process's peak resident memory in KiB (VmHWM), -1 where it cannot be read: what
// the benchmarks report as their memory.
inline long peakResidentKib() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
  }
  return -1;
}

}  // namespace pelmora::test
