#pragma once

#include "core/models/device.h"

#include <QtGlobal>

namespace pelmora {

// How hard uploads to one peer may push: phones and tablets get fewer parallel uploads
// and smaller pieces so they are not flooded.
struct UploadProfile {
  int maxParallel = 0;
  bool fast = false;

  friend bool operator==(const UploadProfile&, const UploadProfile&) = default;
};

inline constexpr UploadProfile fastUploadProfile{4, true};
inline constexpr UploadProfile carefulUploadProfile{3, false};

// A file this large lowers the parallel uploads to a careful peer to two.
inline constexpr qint64 heavyFileBytes = 64LL * 1024 * 1024;

UploadProfile uploadProfileFor(const Device& target);

// Workers for a queue of files with these sizes.
int parallelUploadCount(const UploadProfile& profile, const std::vector<qint64>& queuedSizes);

// The least number of bytes handed to the HTTP client at once for a file of this size.
qint64 uploadPieceSize(const UploadProfile& profile, qint64 fileSize);

}  // namespace pelmora
