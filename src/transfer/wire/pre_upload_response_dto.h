#pragma once

#include "transfer/wire/ordered_map.h"

#include <functional>
#include <string_view>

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

// The answer read without holding its files whole, as many files make it megabytes
// twice over (its parse, then the map): each accepted file's token goes to `accepted`
// as it is read, again with its last token for an id given twice, and `restart` is
// called where the files begin again (a repeated "files", whose last counts). Gives the
// session id. Throws CodecError as fromJson would; tokens given before a throw are void.
QString readPreUploadResponse(std::string_view text, const std::function<void()>& restart,
                              const std::function<void(const QString& fileId, QString token)>& accepted);

}  // namespace pelmora
