#pragma once

#include "core/models/file_type.h"

#include <QDateTime>

namespace pelmora {

// One received file in the inbox. `fileName` is relative to the inbox folder ("/"
// between sub-folders), or a whole path for a file that lies outside it.
struct HistoryEntry {
  QString id;
  QString fileName;
  FileType fileType = FileType::other;
  qint64 fileSize = 0;
  QDateTime timestamp;  // UTC
  std::optional<QString> fingerprint;
  std::optional<QString> alias;
  bool unread = true;

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

template <>
struct RecordTraits<HistoryEntry> {
  static constexpr const char* name = "HistoryEntry";
  static auto fields() {
    return std::make_tuple(field("id", &HistoryEntry::id), field("fileName", &HistoryEntry::fileName),
                           field("fileType", &HistoryEntry::fileType), field("fileSize", &HistoryEntry::fileSize),
                           field("timestamp", &HistoryEntry::timestamp),
                           field("fingerprint", &HistoryEntry::fingerprint), field("alias", &HistoryEntry::alias),
                           field("unread", &HistoryEntry::unread, true));
  }
};

// What the receiving side knows of a file when it records it.
struct ReceivedFileRecord {
  QString fileName;
  FileType fileType = FileType::other;
  qint64 fileSize = 0;
  std::optional<QString> fingerprint;
  std::optional<QString> alias;
};

}  // namespace pelmora
