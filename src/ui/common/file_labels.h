#pragma once

#include <QString>

#include <optional>

namespace pelmora {

class Translations;

// The badge on a file without a picture: its extension in capitals (JPG, DOCX), or the
// generic file label when it has none or a longer one; an absent path has none.
QString fileExtensionLabel(const std::optional<QString>& path, const Translations& texts);

// The name of the folder that holds the file, shown under a selected file's name;
// none for a bare name.
std::optional<QString> pickedFileFolderName(const std::optional<QString>& path);

}  // namespace pelmora
