#pragma once

#include "transfer/server/file_dto.h"
#include "transfer/server/ordered_map.h"

namespace pelmora {

// The offer of files before an upload. The password key is spelled with three "s"
// because every peer of the protocol spells it so.
struct PreUploadRequestDto {
  QString pairId;
  OrderedMap<FileDto> files;  // file id -> file, in the sender's order
  std::optional<QString> passswordHash;
  std::optional<bool> overwriteFiles;

  friend bool operator==(const PreUploadRequestDto&, const PreUploadRequestDto&) = default;
};

template <>
struct RecordTraits<PreUploadRequestDto> {
  static constexpr const char* name = "PreUploadRequestDto";
  static auto fields() {
    return std::make_tuple(field("pairId", &PreUploadRequestDto::pairId), field("files", &PreUploadRequestDto::files),
                           field("passswordHash", &PreUploadRequestDto::passswordHash),
                           field("overwriteFiles", &PreUploadRequestDto::overwriteFiles));
  }
};

}  // namespace pelmora
