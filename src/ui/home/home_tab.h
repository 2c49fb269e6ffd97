#pragma once

#include <QString>

#include <optional>

namespace pelmora {

// The home page's tabs, in their index order.
enum class HomeTab { inbox, send, devices, settings, about };

inline constexpr int kHomeTabCount = 5;

inline std::optional<HomeTab> homeTabAt(int index) {
  if (index < 0 || index >= kHomeTabCount) return std::nullopt;
  return static_cast<HomeTab>(index);
}

inline int indexOf(HomeTab tab) { return static_cast<int>(tab); }

// "HomeTab." and the value's name.
QString homeTabName(HomeTab tab);

// The tab's name in the current language.
QString homeTabLabel(HomeTab tab);

}  // namespace pelmora
