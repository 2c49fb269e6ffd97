/*
 * Turns an upload session and its progress record into the numbers of a device card, and those
 * numbers into the card's texts. buildTileProgress walks the session's files once; the text
 * functions then work from its result alone, with the clock added for the time left. Two byte
 * counts run side by side: transferredBytes gives the percentage and the rate, settledBytes only
 * what is left to wait for.
 */
#include "ui/send/tile_progress.h"

#include "l10n/translations.h"
#include "ui/common/file_size_text.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;
// No estimate this early: the first pieces fill buffers faster than the link carries them.
constexpr qint64 kEstimateAfterMs = 3000;
constexpr qint64 kMaxElapsedMs = qint64(1) << 62;
constexpr qint64 kSecondsPerMinute = 60;
constexpr qint64 kSecondsPerHour = 3600;

qint64 roundedShare(double fraction, qint64 size) { return qint64(std::llround(fraction * double(size))); }

// Files without a token, and skipped ones, stay out of the count, the sizes and the shares alike,
// so "file i of n" and the bytes speak of the same files.
bool counted(const SendingFile& file) { return file.token.has_value() && file.status != FileStatus::skipped; }

}  // namespace

// The limits are exclusive: with a fast profile a file of exactly 20 MiB already gets 1.5 MiB. The
// result can exceed the file's own size, so callers must floor what they subtract it from.
qint64 inFlightAllowance(const UploadProfile& profile, qint64 fileSize) {
  if (profile.fast) {
    if (fileSize < kMiB) return 512 * kKiB;
    return fileSize < 20 * kMiB ? kMiB : kMiB + 512 * kKiB;
  }
  if (fileSize < kMiB) return 128 * kKiB;
  return fileSize < 10 * kMiB ? 256 * kKiB : 512 * kKiB;
}

std::optional<TransferProgressData> buildTileProgress(const SendSessionState& session,
                                                      const TransferProgress* progress,
                                                      const UploadProfile& profile) {
  TransferProgressData data;
  data.startTime = session.startTime;
  data.direction = TransferDirection::upload;
  qint64 sizes = 0;
  qint64 shares = 0;
  for (const auto& [id, shared] : session.files) {
    const SendingFile& file = *shared;
    if (!counted(file)) continue;
    ++data.fileCount;
    const qint64 size = file.file.size;
    sizes += size;
    double fraction = 0;
    // Without a progress record each share stays 0, even that of a finished file.
    if (progress) {
      // Only a file under way or failed stands part-way: a finished one was counted whole
      // before its status changed, and a queued one has not begun. Looking up each of
      // tens of thousands at every step made a long send's steps grow with its files.
      if (file.status == FileStatus::finished) {
        fraction = 1;
      } else if (file.status != FileStatus::queue) {
        if (const FileProgress* at = progress->files.find(id)) fraction = std::clamp(at->fraction, 0.0, 1.0);
      }
    }
    const qint64 done = roundedShare(fraction, size);
    shares += done;
    if (file.status == FileStatus::sending) {
      ++data.activeCount;
      // The first sending file in the session's order gives the name; later ones leave it alone.
      if (data.currentFileName.isEmpty()) data.currentFileName = file.file.fileName;
      // A 100 KiB file under a profile that is not fast has an allowance of 128 KiB, so it settles
      // nothing while it is sending.
      data.settledBytes += std::max<qint64>(0, done - inFlightAllowance(profile, size));
    } else {
      if (file.status == FileStatus::finished || file.status == FileStatus::failed) ++data.doneCount;
      data.settledBytes += done;
    }
  }
  if (data.fileCount == 0) return std::nullopt;
  // The record's own totals win over the sums made here, while settledBytes comes from the loop in
  // both cases.
  data.totalBytes = progress ? progress->totalBytes : sizes;
  data.transferredBytes = progress ? progress->transferredBytes : shares;
  return data;
}

double progressFraction(const TransferProgressData& data) {
  if (data.totalBytes <= 0) return 0;
  // A count that runs past the total still reads as 1.
  return std::clamp(double(data.transferredBytes) / double(data.totalBytes), 0.0, 1.0);
}

QString fileCountText(const TransferProgressData& data, const Translations& texts) {
  if (data.fileCount < 1) return {};
  if (data.fileCount == 1) return data.currentFileName;
  // Files under way count as reached: 3 done and 2 sending of 10 read as file 5 of 10.
  const qint64 index = std::min(data.doneCount + data.activeCount, data.fileCount);
  if (data.direction == TransferDirection::receive) {
    return texts.receivingProgress({.index = index, .total = data.fileCount});
  }
  return texts.uploadingProgress({.index = index, .total = data.fileCount});
}

QString remainingText(const TransferProgressData& data, qint64 nowMs, const Translations& texts) {
  if (data.fileCount <= 0 || !data.startTime) return {};
  // A clock set back since the start would make this negative; as 0 it falls under the 3 s wait
  // and gives no estimate.
  const qint64 elapsed = std::clamp<qint64>(nowMs - *data.startTime, 0, kMaxElapsedMs);
  if (elapsed < kEstimateAfterMs) return {};
  // Bytes per second: 10,000,000 bytes in 5000 ms make 2,000,000. With 21,000,000 bytes unsettled
  // that leaves 10.5 s, shown as 11.
  const double rate = double(data.transferredBytes) * 1000.0 / double(elapsed);
  // With nothing moved the rate is 0 and must not reach the division below.
  if (!(rate > 0)) return {};
  const double left = double(std::max<qint64>(0, data.totalBytes - data.settledBytes));
  // llround rounds halves away from zero: 90 s left reads as 2 minutes.
  const qint64 seconds = std::max<qint64>(1, std::llround(left / rate));
  if (seconds < kSecondsPerMinute) return texts.secondsRemaining(seconds);
  // The unit is chosen before rounding to it: 3599 s reads as 60 minutes, 3600 s as 1 hour and
  // 5400 s as 2 hours.
  if (seconds >= kSecondsPerHour) {
    return texts.hoursRemaining(std::max<qint64>(1, std::llround(double(seconds) / kSecondsPerHour)));
  }
  return texts.minutesRemaining(std::max<qint64>(1, std::llround(double(seconds) / kSecondsPerMinute)));
}

QString percentText(const TransferProgressData& data, const Translations& texts) {
  if (data.fileCount == 0) return {};
  // Rounded to the nearest whole, so 996 of 1000 bytes already read as 100.
  return texts.percent(std::llround(100.0 * progressFraction(data)));
}

QString bytesText(const TransferProgressData& data, const Translations& texts) {
  if (data.fileCount == 0) return {};
  return texts.progressOf({.part = fileSizeInText(data.transferredBytes), .whole = fileSizeInText(data.totalBytes)});
}

}  // namespace pelmora
