#pragma once

#include "core/models/file_type.h"

namespace pelmora {

// A file chosen for sending. Content is read from `path`; `bytes` holds it in memory
// only when the source has no path.
struct CrossFile {
  QString name;
  FileType fileType = FileType::other;
  qint64 size = 0;
  std::optional<QByteArray> thumbnail;
  std::optional<QString> path;
  std::optional<QByteArray> bytes;
  std::optional<QDateTime> timestamp;
  std::optional<QString> fingerprint;
  std::optional<QString> alias;

  friend bool operator==(const CrossFile&, const CrossFile&) = default;
};

template <>
struct RecordTraits<CrossFile> {
  static constexpr const char* name = "CrossFile";
  static auto fields() {
    return std::make_tuple(field("name", &CrossFile::name), field("fileType", &CrossFile::fileType),
                           field("size", &CrossFile::size), field("thumbnail", &CrossFile::thumbnail),
                           field("path", &CrossFile::path), field("bytes", &CrossFile::bytes),
                           field("timestamp", &CrossFile::timestamp), field("fingerprint", &CrossFile::fingerprint),
                           field("alias", &CrossFile::alias));
  }
};

// Its own text form: byte contents shown as counts, the attached device left out.
QString toText(const CrossFile& file);

}  // namespace pelmora
