#pragma once

#include <QString>

namespace pelmora {

class Translations;

// How long an upload took, as the summary shows it: hours, minutes and seconds; minutes
// and seconds; seconds; or milliseconds under one second.
QString formatDuration(qint64 ms, const Translations& texts);

}  // namespace pelmora
