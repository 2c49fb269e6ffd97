#pragma once

#include <QDateTime>

namespace pelmora {

// Wall-clock milliseconds since the epoch: the unit of every timestamp in records and logs.
inline qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace pelmora
