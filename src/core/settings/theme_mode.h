#pragma once

#include "core/models/json_codec.h"

namespace pelmora {

// Stored by name ("system", "light", "dark").
enum class ThemeMode { system, light, dark };

template <>
struct EnumTraits<ThemeMode> {
  static constexpr const char* typeName = "ThemeMode";
  static constexpr std::array names{"system", "light", "dark"};
  static constexpr ThemeMode fallback = ThemeMode::system;
};

}  // namespace pelmora
