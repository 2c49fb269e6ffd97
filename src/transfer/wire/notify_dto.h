#pragma once

#include "core/models/json_codec.h"

namespace pelmora {

// A short notice from a paired device; this device reads it and never sends one.
struct NotifyDto {
  QString pairId;
  qint64 code = 0;
  std::optional<QString> text;

  friend bool operator==(const NotifyDto&, const NotifyDto&) = default;
};

template <>
struct RecordTraits<NotifyDto> {
  static constexpr const char* name = "NotifyDto";
  static auto fields() {
    return std::make_tuple(field("pairId", &NotifyDto::pairId), field("code", &NotifyDto::code),
                           field("text", &NotifyDto::text));
  }
};

}  // namespace pelmora
