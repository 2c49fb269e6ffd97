#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace pelmora {

// The format files arrive in when dropped on the window.
inline constexpr char kFileUriMimeType[] = "text/uri-list";
// Carried by every drag that starts in this window (inbox entries dragged out), so the
// window never takes its own files back.
inline constexpr char kOwnDragMimeType[] = "application/x-pelmora-history-entry";

// Copy is offered for local files only, never for a drag of our own.
bool offersCopyFor(const QStringList& formats, const QList<QUrl>& urls);

// The local files of a drop: a file as it is, a folder as every file inside it at any
// depth whose own name does not start with "." (folders themselves are not taken).
QStringList droppedFilePaths(const QList<QUrl>& urls);

}  // namespace pelmora
