#pragma once

#include "core/models/device.h"
#include "transfer/transfer_status.h"
#include "transfer/wire/file_dto.h"
#include "transfer/wire/ordered_map.h"

namespace pelmora {

// One offered file of a receive session.
struct ReceivingFile {
  FileDto file;
  FileStatus status = FileStatus::queue;
  std::optional<QString> token;        // spent (null) once an upload of the file is accepted
  std::optional<QString> desiredName;  // the offered name made safe; "/" between sub-folders
  std::optional<QString> path;         // the final path, from the accepted upload on
  std::optional<QString> errorMessage;

  friend bool operator==(const ReceivingFile&, const ReceivingFile&) = default;
};

template <>
struct RecordTraits<ReceivingFile> {
  static constexpr const char* name = "ReceivingFile";
  static auto fields() {
    return std::make_tuple(field("file", &ReceivingFile::file), field("status", &ReceivingFile::status),
                           field("token", &ReceivingFile::token), field("desiredName", &ReceivingFile::desiredName),
                           field("path", &ReceivingFile::path), field("errorMessage", &ReceivingFile::errorMessage));
  }
};

// The one receive session a device holds at a time; neither stored nor sent.
struct ReceiveSessionState {
  QString sessionId;
  SessionStatus status = SessionStatus::sending;
  Device sender;
  OrderedMap<ReceivingFile> files;  // file id -> file, in the offer's order
  std::optional<qint64> startTime;  // ms since the epoch: the first accepted upload
  std::optional<qint64> endTime;    // ms since the epoch: when an end state was reached
  QString destinationDirectory;
  bool overwriteFiles = false;

  friend bool operator==(const ReceiveSessionState&, const ReceiveSessionState&) = default;
};

template <>
struct RecordTraits<ReceiveSessionState> {
  static constexpr const char* name = "ReceiveSessionState";
  static auto fields() {
    using S = ReceiveSessionState;
    return std::make_tuple(field("sessionId", &S::sessionId), field("status", &S::status),
                           field("sender", &S::sender), field("files", &S::files),
                           field("startTime", &S::startTime), field("endTime", &S::endTime),
                           field("destinationDirectory", &S::destinationDirectory),
                           field("overwriteFiles", &S::overwriteFiles));
  }
};

}  // namespace pelmora
