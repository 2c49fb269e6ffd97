#pragma once

#include "transfer/wire/register_dto.h"

namespace pelmora {

// The pairing request and its answer: the writer's description and its pairing id.
struct PairDto {
  RegisterDto info;
  QString pairId;

  friend bool operator==(const PairDto&, const PairDto&) = default;
};

template <>
struct RecordTraits<PairDto> {
  static constexpr const char* name = "PairDto";
  static auto fields() { return std::make_tuple(field("info", &PairDto::info), field("pairId", &PairDto::pairId)); }
};

}  // namespace pelmora
