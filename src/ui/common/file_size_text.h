#pragma once

#include <QString>

namespace pelmora {

// A byte count as tiles, cards and summaries show it: " B" below 1 KB, whole " KB"
// below 1 MB, then " MB" and " GB" with one decimal; steps of 1024, halves rounded up.
QString formatFileSize(qint64 bytes);

// The same size to stand inside a sentence, isolated left to right (LRI ... PDI): next
// to right-to-left words the bidi rules would otherwise put the unit before the number
// ("B 87").
QString fileSizeInText(qint64 bytes);

}  // namespace pelmora
