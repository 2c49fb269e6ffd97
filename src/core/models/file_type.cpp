/*
 * Sorts files by name alone: the text after the last dot is lower-cased and looked up in a fixed
 * table, without reading any content.
 */
#include "core/models/file_type.h"

namespace pelmora {

namespace {

struct ExtensionGroup {
  FileType type;
  std::initializer_list<const char*> extensions;
};

// Entries must be lower case, since the name's extension is lower-cased and then compared exactly.
const ExtensionGroup kExtensionGroups[] = {
    {FileType::image, {"bmp", "jpg", "jpeg", "heic", "png", "gif", "webp", "tif", "tiff"}},
    {FileType::video, {"mp4", "mov"}},
    {FileType::audio, {"mp3", "wav", "m4a", "ogg", "wma", "aac", "flac"}},
    {FileType::pdf, {"pdf"}},
    {FileType::text, {"txt"}},
    {FileType::apk, {"apk"}},
};

}  // namespace

QString fileExtension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // "a.tar.GZ" gives "gz"; a name ending in a dot gives empty text, which matches no group.
  return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

FileType fileTypeOf(const QString& fileName) {
  const QString extension = fileExtension(fileName);
  for (const auto& group : kExtensionGroups) {
    for (const char* candidate : group.extensions) {
      if (extension == QLatin1String(candidate)) return group.type;
    }
  }
  return FileType::other;
}

QString fileNameOfPath(const QString& path) {
  QString normalised = path;
  normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Without a separator lastIndexOf gives -1, so mid(0) returns the whole text; a path ending in a
  // separator gives an empty name.
  return normalised.mid(normalised.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace pelmora
