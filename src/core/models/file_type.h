#pragma once

#include "core/models/json_codec.h"

namespace pelmora {

enum class FileType { image, video, audio, pdf, text, apk, other };

template <>
struct EnumTraits<FileType> {
  static constexpr const char* typeName = "FileType";
  static constexpr std::array names{"image", "video", "audio", "pdf", "text", "apk", "other"};
  static constexpr FileType fallback = FileType::other;
};

// The kind of a file from its name's lower-cased extension; `other` when none matches.
FileType fileTypeOf(const QString& fileName);

// The lower-cased text after the last dot of the whole argument; empty without a dot.
QString fileExtension(const QString& fileName);

// The last segment of a path whose separators may be "\" or "/".
QString fileNameOfPath(const QString& path);

}  // namespace pelmora
