/*
 * Builds the text form of a chosen file, leaving out its timestamp, fingerprint and alias.
 */
#include "core/models/cross_file.h"

namespace pelmora {

QString toText(const CrossFile& file) {
  using codec::ValueCodec;
  // One arg() call fills every place in a single pass, so a file name containing "%2" stays as it
  // is.
  return QStringLiteral("CrossFile(name: %1, fileType: %2, size: %3, thumbnail: %4, path: %5, bytes: %6)")
      .arg(file.name, enumText(file.fileType), QString::number(file.size),
           ValueCodec<std::optional<QByteArray>>::text(file.thumbnail),
           ValueCodec<std::optional<QString>>::text(file.path), ValueCodec<std::optional<QByteArray>>::text(file.bytes));
}

}  // namespace pelmora
