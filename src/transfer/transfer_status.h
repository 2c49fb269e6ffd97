#pragma once

#include "core/models/json_codec.h"

namespace pelmora {

// Where one file of a transfer stands; shared by the sending and the receiving side.
enum class FileStatus { queue, sending, skipped, finished, failed };

template <>
struct EnumTraits<FileStatus> {
  static constexpr const char* typeName = "FileStatus";
  static constexpr std::array names{"queue", "sending", "skipped", "finished", "failed"};
  static constexpr FileStatus fallback = FileStatus::queue;
};

// Where a whole transfer session stands; a receive session is never `waiting`.
enum class SessionStatus { waiting, sending, finished, finishedWithErrors, canceledBySender, canceledByReceiver };

template <>
struct EnumTraits<SessionStatus> {
  static constexpr const char* typeName = "SessionStatus";
  static constexpr std::array names{"waiting",  "sending", "finished", "finishedWithErrors", "canceledBySender",
                                    "canceledByReceiver"};
  static constexpr SessionStatus fallback = SessionStatus::waiting;
};

}  // namespace pelmora
