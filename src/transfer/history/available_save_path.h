#pragma once

#include <QString>

namespace pelmora {

// A path in `folder` for saving a received file elsewhere: the name itself, else
// "<base>-2", "-3"... up to 10000 attempts, the first at which nothing exists. Creates
// the folder. Throws FileSystemError when every name is taken.
QString findAvailableSavePath(const QString& folder, const QString& name);

}  // namespace pelmora
