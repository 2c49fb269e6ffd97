#pragma once


#include <QString>

namespace pelmora {

class Translations;

// How long an upload took, as the summary shows it: hours, minutes and seconds; minutes
// and seconds; seconds; or milliseconds under one second.
QString formatDuration(qint64 ms, const Translations& texts);

// Bytes per second over the duration; 0 without one.
qint64 uploadSpeed(qint64 totalBytes, qint64 durationMs);
// The summary's size, time and speed lines.
QString uploadSummaryStats(qint64 totalBytes, qint64 durationMs, const Translations& texts);

}  // namespace pelmora
