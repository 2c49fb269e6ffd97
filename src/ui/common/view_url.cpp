/*
 * Builds a view's URL by appending its file name to one fixed resource folder.
 */
#include "ui/common/view_url.h"

namespace pelmora {

QUrl viewUrl(QStringView file) { return QUrl(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/") + file.toString()); }

}  // namespace pelmora
