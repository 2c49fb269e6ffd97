#pragma once

#include "transfer/wire/file_dto.h"
#include "transfer/wire/ordered_map.h"

namespace pelmora {

// The offer of files before an upload. Only the wire key of the password is spelled
// with three "s", because every peer of the protocol spells it so.
struct PreUploadRequestDto {
  QString pairId;
  OrderedMap<FileDto> files;  // file id -> file, in the sender's order
  std::optional<QString> passwordHash;
  std::optional<bool> overwriteFiles;

  friend bool operator==(const PreUploadRequestDto&, const PreUploadRequestDto&) = default;
};

template <>
struct RecordTraits<PreUploadRequestDto> {
  static constexpr const char* name = "PreUploadRequestDto";
  static auto fields() {
    return std::make_tuple(field("pairId", &PreUploadRequestDto::pairId), field("files", &PreUploadRequestDto::files),
                           field("passswordHash", &PreUploadRequestDto::passwordHash),
                           field("overwriteFiles", &PreUploadRequestDto::overwriteFiles));
  }
};

}  // namespace pelmora
