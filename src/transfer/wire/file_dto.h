#pragma once

#include "core/models/file_type.h"

namespace pelmora {

// One file of an offer. Its JSON form is its own, not the generated one: "fileType"
// travels as a MIME type and nothing is converted on reading (see ValueCodec<FileDto>).
struct FileDto {
  QString id;
  QString fileName;
  qint64 size = 0;
  FileType fileType = FileType::other;
  std::optional<QString> hash;
  std::optional<QString> preview;
  std::optional<qint64> timestamp;  // milliseconds since the epoch, UTC
  std::optional<QString> fingerprint;
  std::optional<QString> alias;

  // Where the file came from (time stamp, origin) is not part of what is offered.
  friend bool operator==(const FileDto& a, const FileDto& b) {
    return a.id == b.id && a.fileName == b.fileName && a.size == b.size && a.fileType == b.fileType &&
           a.hash == b.hash && a.preview == b.preview;
  }
};

// The MIME type of a file name by its extension; "application/octet-stream" when the
// extension is unknown or missing.
QString mimeTypeOf(const QString& fileName);

// The kind of file a "fileType" value names: a MIME type when it holds "/", else a
// FileType name (exact, case-sensitive).
FileType fileTypeOfWireValue(const QString& value);

namespace codec {

template <>
struct ValueCodec<FileDto> {
  static Json encode(const FileDto& file);
  static FileDto decode(const Json& value, const std::string& path);
  static QString text(const FileDto& file);
};

}  // namespace codec

// The hand-written codec at the top level, as the generated ones offer it.
Json fileDtoToJson(const FileDto& file);
FileDto fileDtoFromJson(const Json& value);

}  // namespace pelmora
