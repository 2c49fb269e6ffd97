/*
 * Turns the path into a file URL for QDesktopServices to open.
 */
#include "platform/desktop_file_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace pelmora {

bool DesktopFileOpener::open(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

}  // namespace pelmora
