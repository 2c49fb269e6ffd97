#pragma once

#include <QString>

namespace pelmora {

// What to open for a received file: the file itself, or its folder when the desktop's
// handler would run it (an execute bit, or a desktop entry, program, script, library or
// AppImage by its content type), so a file from a peer never starts as a program.
QString safeOpenTarget(const QString& path);

}  // namespace pelmora
