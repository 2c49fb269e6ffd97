#pragma once

#include <QString>
#include <QStringList>

namespace pelmora {

// Text that a peer chose (an alias, a port field, an error raised by its datagram) as
// it may appear in the network log: cut to 64 characters and with control characters
// escaped, so that a peer can neither flood the log nor forge lines in it.
QString peerText(const QString& text);

// A file name a peer offered, as the network log shows it: control characters escaped,
// and cut with a "…" beyond what any file system holds in one name.
QString peerFileName(const QString& name);

// Offered file names in one network-log line, joined by ", ": whole names while the
// list stays short, then "… and <n> more" for the rest. An offer may name 100,000
// files; listing them all would make one line of megabytes, written to the process log
// and kept in the in-app log with 299 others like it.
QString peerFileNameList(const QStringList& names);

}  // namespace pelmora
