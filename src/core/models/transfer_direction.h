#pragma once

#include "core/models/json_codec.h"

namespace pelmora {

// Whether a progress card belongs to a file being received or uploaded; never stored.
enum class TransferDirection { receive, upload };

template <>
struct EnumTraits<TransferDirection> {
  static constexpr const char* typeName = "TransferDirection";
  static constexpr std::array names{"receive", "upload"};
  static constexpr TransferDirection fallback = TransferDirection::receive;
};

}  // namespace pelmora
