/*
 * Computes the progress values of a session, keeping the byte and ended-file counts in step with
 * the per-file records. The `with` methods leave their object untouched and return a changed copy,
 * or an equal one when nothing changes, which lets a caller skip the update by comparing.
 */
#include "transfer/history/transfer_progress.h"

#include "transfer/history/saturating.h"

#include <algorithm>

namespace pelmora {

namespace {

qint64 bytesAt(double progress, qint64 size) { return roundToBytes(progress * double(size)); }

// A negative total counts as 0, since std::clamp needs its lower bound not above the upper.
qint64 clampTo(qint64 value, qint64 total) { return std::clamp<qint64>(value, 0, std::max<qint64>(total, 0)); }

bool sameSizes(const OrderedMap<FileProgress>& held, const std::map<QString, qint64>& sizes) {
  if (held.size() != sizes.size()) return false;
  for (const auto& [id, size] : sizes) {
    const FileProgress* found = held.find(id);
    if (!found || found->size != size) return false;
  }
  return true;
}

}  // namespace

TransferProgress TransferProgress::withFileSizes(const std::map<QString, qint64>& sizes) const {
  qint64 total = 0;
  for (const auto& [id, size] : sizes) total = saturatingAdd(total, size);
  if (sameSizes(files, sizes) && totalBytes == total) return *this;

  TransferProgress next;
  next.files.reserve(sizes.size());
  qint64 transferred = 0;
  for (const auto& [id, size] : sizes) {
    FileProgress file{size, 0.0, std::nullopt};
    if (const FileProgress* held = files.find(id)) {
      file.fraction = held->fraction;
      file.ended = held->ended;
      if (file.ended) ++next.endedFiles;
    }
    // Bytes are counted afresh from the kept fraction and the new size: a file reported at 0.5
    // before it was listed added 0, and adds 100 once listed with 200.
    transferred = saturatingAdd(transferred, bytesAt(file.fraction, size));
    next.files.insert(id, file);
  }
  next.totalBytes = total;
  next.transferredBytes = clampTo(transferred, total);
  return next;
}

void TransferProgress::addFile(const QString& fileId, qint64 size) {
  if (files.contains(fileId)) return;
  files.insert(fileId, FileProgress{size, 0.0, std::nullopt});
  totalBytes = saturatingAdd(totalBytes, size);
}

TransferProgress TransferProgress::withFileProgress(const QString& fileId, double progress) const {
  // NaN has to go before the comparison below, as it equals nothing, itself included.
  const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
  const FileProgress* current = files.find(fileId);
  if (current && current->fraction == p) return *this;

  FileProgress file = current ? *current : FileProgress{};
  TransferProgress next = *this;
  // Both terms lie within 0..size, so the difference cannot overflow.
  const qint64 delta = bytesAt(p, file.size) - bytesAt(file.fraction, file.size);
  // Only this file's change is added: going from 0.25 to 0.6 of 1000 bytes adds 350, and a
  // fraction that falls takes bytes away.
  next.transferredBytes = clampTo(saturatingAdd(transferredBytes, delta), totalBytes);
  file.fraction = p;
  next.files.insert(fileId, file);
  return next;
}

TransferProgress TransferProgress::withFileStatus(const QString& fileId, FileStatus status) const {
  if (status != FileStatus::finished && status != FileStatus::failed) return *this;
  const FileProgress* current = files.find(fileId);
  if (current && current->ended == status) return *this;
  FileProgress file = current ? *current : FileProgress{};
  TransferProgress next = *this;
  // A file that turns from finished to failed is already counted, so only its first end raises the
  // count.
  if (!file.ended) ++next.endedFiles;
  file.ended = status;
  next.files.insert(fileId, file);
  return next;
}

}  // namespace pelmora
