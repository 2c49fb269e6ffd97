#include "transfer/history/transfer_progress.h"

#include "transfer/history/saturating.h"

#include <algorithm>

namespace pelmora {

namespace {

qint64 bytesAt(double progress, qint64 size) { return roundToBytes(progress * double(size)); }

qint64 clampTo(qint64 value, qint64 total) { return std::clamp<qint64>(value, 0, std::max<qint64>(total, 0)); }

bool sameSizes(const OrderedMap<qint64>& held, const std::map<QString, qint64>& sizes) {
  if (held.size() != sizes.size()) return false;
  for (const auto& [id, size] : sizes) {
    const qint64* found = held.find(id);
    if (!found || *found != size) return false;
  }
  return true;
}

}  // namespace

TransferProgress TransferProgress::withFileSizes(const std::map<QString, qint64>& sizes) const {
  qint64 total = 0;
  for (const auto& [id, size] : sizes) total = saturatingAdd(total, size);
  if (sameSizes(fileSizes, sizes) && totalBytes == total) return *this;

  TransferProgress next;
  for (const auto& [id, size] : sizes) next.fileSizes.insert(id, size);
  qint64 transferred = 0;
  for (const auto& [id, progress] : fileProgress) {
    const auto size = sizes.find(id);
    if (size == sizes.end()) continue;
    next.fileProgress.insert(id, progress);
    transferred = saturatingAdd(transferred, bytesAt(progress, size->second));
  }
  for (const auto& [id, status] : fileStatus) {
    if (sizes.contains(id)) next.fileStatus.insert(id, status);
  }
  next.totalBytes = total;
  next.transferredBytes = clampTo(transferred, total);
  return next;
}

void TransferProgress::addFile(const QString& fileId, qint64 size) {
  if (fileSizes.contains(fileId)) return;
  fileSizes.insert(fileId, size);
  totalBytes = saturatingAdd(totalBytes, size);
}

TransferProgress TransferProgress::withFileProgress(const QString& fileId, double progress) const {
  const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
  const double* current = fileProgress.find(fileId);
  if (current && *current == p) return *this;

  const qint64* sizeEntry = fileSizes.find(fileId);
  const qint64 size = sizeEntry ? *sizeEntry : 0;
  const double old = current ? *current : 0.0;

  TransferProgress next = *this;
  // Both terms lie within 0..size, so the difference cannot overflow.
  const qint64 delta = bytesAt(p, size) - bytesAt(old, size);
  next.transferredBytes = clampTo(saturatingAdd(transferredBytes, delta), totalBytes);
  next.fileProgress.insert(fileId, p);
  return next;
}

TransferProgress TransferProgress::withFileStatus(const QString& fileId, FileStatus status) const {
  if (status != FileStatus::finished && status != FileStatus::failed) return *this;
  const FileStatus* current = fileStatus.find(fileId);
  if (current && *current == status) return *this;
  TransferProgress next = *this;
  next.fileStatus.insert(fileId, status);
  return next;
}

}  // namespace pelmora
