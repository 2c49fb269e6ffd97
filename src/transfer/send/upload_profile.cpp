/*
 * Maps a peer's device type to a profile, from which the other two functions derive how many files
 * go out at once and how large each piece is.
 */
#include "transfer/send/upload_profile.h"

#include <algorithm>

namespace pelmora {

UploadProfile uploadProfileFor(const Device& target) {
  // This build always runs on a desktop platform.
  const bool mobileTarget = target.deviceType == DeviceType::android || target.deviceType == DeviceType::ios;
  return mobileTarget ? carefulUploadProfile : fastUploadProfile;
}

int parallelUploadCount(const UploadProfile& profile, const std::vector<qint64>& queuedSizes) {
  const int count = int(queuedSizes.size());
  if (count <= 1) return count;
  const bool heavy =
      std::any_of(queuedSizes.begin(), queuedSizes.end(), [](qint64 size) { return size >= heavyFileBytes; });
  // Ten queued files, one of them 64 MiB, give a careful peer 2 workers instead of 3; a fast peer
  // still gets 4.
  if (heavy && !profile.fast) return std::min(2, count);
  return std::min(profile.maxParallel, count);
}

qint64 uploadPieceSize(const UploadProfile& profile, qint64 fileSize) {
  constexpr qint64 KiB = 1024;
  constexpr qint64 MiB = 1024 * KiB;
  if (profile.fast) {
    if (fileSize < MiB) return 512 * KiB;
    // The bounds are exclusive: a file of exactly 20 MiB already gets 1.5 MiB.
    return fileSize < 20 * MiB ? MiB : MiB + 512 * KiB;
  }
  if (fileSize < MiB) return 128 * KiB;
  return fileSize < 10 * MiB ? 256 * KiB : 512 * KiB;
}

}  // namespace pelmora
