#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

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

// HomeTab as QML sees it (`HomeTab.Inbox`): QML reads only enum values that start with
// a capital letter. Each value is its tab's index.
namespace home_tab_qml {
Q_NAMESPACE
QML_NAMED_ELEMENT(HomeTab)

enum Value {
  Inbox = int(HomeTab::inbox),
  Send = int(HomeTab::send),
  Devices = int(HomeTab::devices),
  Settings = int(HomeTab::settings),
  About = int(HomeTab::about),
};
Q_ENUM_NS(Value)

}  // namespace home_tab_qml

}  // namespace pelmora
