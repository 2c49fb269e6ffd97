#pragma once

#include <QStringView>
#include <QUrl>

namespace pelmora {

// Where a view of the screens' QML module lies, by its file name ("AppRoot.qml"):
// Qt 6.4 has no loadFromModule, so views open from their file in the module's
// resources.
QUrl viewUrl(QStringView file);

}  // namespace pelmora
