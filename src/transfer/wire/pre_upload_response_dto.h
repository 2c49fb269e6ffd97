#pragma once

#include "transfer/wire/ordered_map.h"

namespace pelmora {

// The receiver's acceptance: its session id and one token per accepted file.
struct PreUploadResponseDto {
  QString sessionId;
  OrderedMap<QString> files;  // file id -> token

  friend bool operator==(const PreUploadResponseDto&, const PreUploadResponseDto&) = default;
};

template <>
struct RecordTraits<PreUploadResponseDto> {
  static constexpr const char* name = "PreUploadResponseDto";
  static auto fields() {
    return std::make_tuple(field("sessionId", &PreUploadResponseDto::sessionId),
                           field("files", &PreUploadResponseDto::files));
  }
};

}  // namespace pelmora
