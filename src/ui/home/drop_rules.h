#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace pelmora {

// The format files arrive in when dropped on the window.
inline constexpr char kFileUriMimeType[] = "text/uri-list";
// Carried by every drag that starts in this window (inbox entries dragged out), so the
// window never takes its own files back.
inline constexpr char kOwnDragMimeType[] = "application/x-pelmora-history-entry";

// Copy is offered while the drag holds a local file, never for a drag of our own; the
// drop takes the local files and leaves out, logged, what is not one.
bool offersCopyFor(const QStringList& formats, const QList<QUrl>& urls);

}  // namespace pelmora
