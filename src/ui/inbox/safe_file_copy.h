#pragma once

#include <QString>

namespace pelmora {

struct SafeCopyResult {
  QString path;           // where the copy lies: the target, or a numbered name beside it
  bool sameFile = false;  // source and target were one file: nothing was copied
};

// Copies `source` to `target` so that nothing is ever lost: the bytes go into a new
// hidden file beside the target, are synced and only then renamed into place. With
// `overwrite` a regular file at the target is replaced in one step; without it a name
// taken in the meantime moves the copy on to the next numbered name. A folder or link at
// the target, a source that is no regular file or changes while it is read, and every
// write failure throw FileSystemError; the target is then as it was and no temporary
// file is left.
SafeCopyResult copyFileSafely(const QString& source, const QString& target, bool overwrite);

}  // namespace pelmora
