#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace pelmora {

// What a drop on the window gives the selection.
struct DroppedFiles {
  // In the order of the drop, each folder's entries by name.
  QStringList paths;
  // Items left out because they could not be taken (not a local file, not a regular
  // readable file, a folder that cannot be listed), each logged.
  int skipped = 0;
};

// The files of a drop: a dropped file as it is, whatever its name; a dropped folder as
// every regular file inside it at any depth whose own name does not start with "."
// (links followed, each folder walked once, so a link cycle ends). The walk gives way
// to the event loop now and then, so a large folder does not stall the window.
QCoro::Task<DroppedFiles> collectDroppedFiles(QList<QUrl> urls);

}  // namespace pelmora
