/*
 * Writes and reads one file record as a JSON object. The two directions are not mirror images:
 * encode derives a MIME type from the file name, while decode turns the received "fileType" into a
 * FileType and ignores the name's extension. Reading a field follows one path: member finds the
 * value, a typed reader checks it, and failField reports a bad one with its key added to the path.
 * fileDtoFromJson turns such a failure into the record's error for outside callers.
 */
#include "transfer/wire/file_dto.h"

#include <QHash>

namespace pelmora {

namespace {

// Common types only; a peer maps anything else to "other" all the same.
const QHash<QString, QString>& mimeTypesByExtension() {
  // Built once on the first call and shared afterwards. Keys are lower case without a dot, so
  // fileExtension must give that form for a match.
  static const QHash<QString, QString> table{
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"png", "image/png"},         {"gif", "image/gif"},
      {"webp", "image/webp"},       {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},     {"ico", "image/x-icon"},
      {"tif", "image/tiff"},        {"tiff", "image/tiff"},
      {"heic", "image/heic"},       {"heif", "image/heif"},
      {"avif", "image/avif"},       {"mp4", "video/mp4"},
      {"m4v", "video/x-m4v"},       {"mov", "video/quicktime"},
      {"avi", "video/x-msvideo"},   {"mkv", "video/x-matroska"},
      {"webm", "video/webm"},       {"wmv", "video/x-ms-wmv"},
      {"flv", "video/x-flv"},       {"mpeg", "video/mpeg"},
      {"mpg", "video/mpeg"},        {"3gp", "video/3gpp"},
      {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},         {"oga", "audio/ogg"},
      {"opus", "audio/opus"},       {"flac", "audio/flac"},
      {"aac", "audio/aac"},         {"m4a", "audio/mp4"},
      {"wma", "audio/x-ms-wma"},    {"mid", "audio/midi"},
      {"midi", "audio/midi"},       {"pdf", "application/pdf"},
      {"txt", "text/plain"},        {"md", "text/markdown"},
      {"csv", "text/csv"},          {"html", "text/html"},
      {"htm", "text/html"},         {"css", "text/css"},
      {"xml", "application/xml"},   {"json", "application/json"},
      {"js", "text/javascript"},    {"rtf", "application/rtf"},
      {"apk", "application/vnd.android.package-archive"},
      {"zip", "application/zip"},   {"gz", "application/gzip"},
      {"tar", "application/x-tar"}, {"7z", "application/x-7z-compressed"},
      {"rar", "application/vnd.rar"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"odt", "application/vnd.oasis.opendocument.text"},
      {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {"exe", "application/vnd.microsoft.portable-executable"},
      {"msi", "application/x-msi"},
      {"iso", "application/x-iso9660-image"},
  };
  return table;
}

[[noreturn]] void failField(const std::string& path, const char* key, const char* expected, const Json& actual) {
  codec::failType(codec::joinPath(path, key), expected, actual);
}

// A missing key and an explicit null look the same to callers. The pointer leads into `object`, so
// it holds only while that object lives unchanged.
const Json* member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

// A missing or null field is reported as null; an empty string passes.
QString requiredText(const Json& object, const std::string& path, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_string()) failField(path, key, "text", value ? *value : Json(nullptr));
  return QString::fromStdString(value->get_ref<const std::string&>());
}

// Absence is no error here, but a wrong type is: a "hash" of 5 fails instead of being dropped.
std::optional<QString> optionalText(const Json& object, const std::string& path, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) failField(path, key, "text", *value);
  return QString::fromStdString(value->get_ref<const std::string&>());
}

// A JSON integer only: "1024" and 1024.0 are refused.
std::optional<qint64> optionalInteger(const Json& object, const std::string& path, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  // The JSON library counts unsigned numbers as integers too and keeps parsed non-negative ones
  // unsigned, so a value such as -5 is taken here and 1024 goes on to the range check.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<qint64>();
  // Compared as unsigned before the cast: 9223372036854775807 passes, while 9223372036854775808
  // does not fit qint64 and is refused instead of wrapping to a negative number.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max())) {
    return qint64(value->get<std::uint64_t>());
  }
  failField(path, key, "whole number", *value);
}

}  // namespace

QString mimeTypeOf(const QString& fileName) {
  const QString extension = fileExtension(fileNameOfPath(fileName));
  return mimeTypesByExtension().value(extension, QStringLiteral("application/octet-stream"));
}

// Matching is case-sensitive and partly exact: "text/plain; charset=utf-8" is text by its prefix,
// but "application/pdf; version=1" equals nothing here and becomes other, as does
// "application/json".
FileType fileTypeOfWireValue(const QString& value) {
  if (!value.contains(QLatin1Char('/'))) return enumFromName<FileType>(value);
  if (value.startsWith(QLatin1String("image/"))) return FileType::image;
  if (value.startsWith(QLatin1String("video/"))) return FileType::video;
  if (value == QLatin1String("application/pdf")) return FileType::pdf;
  if (value.startsWith(QLatin1String("text/"))) return FileType::text;
  if (value == QLatin1String("application/vnd.android.package-archive")) return FileType::apk;
  return FileType::other;
}

namespace codec {

Json ValueCodec<FileDto>::encode(const FileDto& file) {
  Json object = Json::object();
  object["id"] = file.id.toStdString();
  object["fileName"] = file.fileName.toStdString();
  object["size"] = file.size;
  // The record's own fileType is not sent: "notes.md" goes out as text/markdown whatever kind the
  // record holds, and an unlisted extension as application/octet-stream, which decode reads as
  // other.
  object["fileType"] = mimeTypeOf(file.fileName).toStdString();
  // Unset fields are left out, not written as null; the readers treat both alike.
  if (file.hash) object["hash"] = file.hash->toStdString();
  if (file.preview) object["preview"] = file.preview->toStdString();
  if (file.timestamp) object["timestamp"] = *file.timestamp;
  if (file.fingerprint) object["fingerprint"] = file.fingerprint->toStdString();
  if (file.alias) object["alias"] = file.alias->toStdString();
  return object;
}

FileDto ValueCodec<FileDto>::decode(const Json& value, const std::string& path) {
  if (!value.is_object()) failType(path, "map", value);
  FileDto file;
  file.fileType = fileTypeOfWireValue(requiredText(value, path, "fileType"));
  file.id = requiredText(value, path, "id");
  file.fileName = requiredText(value, path, "fileName");
  const auto size = optionalInteger(value, path, "size");
  // Only a missing or null size gets here; one of the wrong type has already thrown inside
  // optionalInteger.
  if (!size) failField(path, "size", "whole number", Json(nullptr));
  file.size = *size;
  file.hash = optionalText(value, path, "hash");
  file.preview = optionalText(value, path, "preview");
  file.timestamp = optionalInteger(value, path, "timestamp");
  file.fingerprint = optionalText(value, path, "fingerprint");
  file.alias = optionalText(value, path, "alias");
  return file;
}

QString ValueCodec<FileDto>::text(const FileDto& file) {
  // One arg call with all values fills the places in a single pass, so a file named "%3.txt" keeps
  // its name; chained calls would replace the %3 inside it.
  return QStringLiteral("FileDto(id: %1, fileName: %2, size: %3, fileType: %4)")
      .arg(file.id, file.fileName, QString::number(file.size), enumText(file.fileType));
}

}  // namespace codec

Json fileDtoToJson(const FileDto& file) { return codec::ValueCodec<FileDto>::encode(file); }

FileDto fileDtoFromJson(const Json& value) {
  try {
    return codec::ValueCodec<FileDto>::decode(value, {});
  } catch (const codec::DecodeFailure& failure) {
    throw codec::recordError("FileDto", failure);
  }
}

}  // namespace pelmora
