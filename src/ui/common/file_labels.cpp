/*
 * Turns a file path into two short texts, an extension badge and the name of the enclosing folder;
 * both reduce a path with fileNameOfPath.
 */
#include "ui/common/file_labels.h"

#include "core/models/file_type.h"
#include "l10n/translations.h"

namespace pelmora {

namespace {

// The extension with its dot: ".gz" of "archive.tar.gz"; a leading dot alone starts a
// name, not an extension.
constexpr qsizetype kMinExtension = 2;
// The dot counts: ".docx" just fits, while ".torrent" falls back to the generic label.
constexpr qsizetype kMaxExtension = 5;

QString extensionWithDot(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // -1 means no dot, 0 a name like ".bashrc".
  if (dot <= 0) return {};
  return name.mid(dot);
}

QString normalisedSeparators(QString path) { return path.replace(u'\\', u'/'); }

}  // namespace

QString fileExtensionLabel(const std::optional<QString>& path, const Translations& texts) {
  const QString ext = path ? extensionWithDot(fileNameOfPath(*path)) : QString();
  if (ext.size() < kMinExtension || ext.size() > kMaxExtension) return texts.fileUpper();
  return ext.mid(1).toUpper();
}

std::optional<QString> pickedFileFolderName(const std::optional<QString>& path) {
  if (!path || path->isEmpty()) return std::nullopt;
  const QString normalised = normalisedSeparators(*path);
  const qsizetype slash = normalised.lastIndexOf(u'/');
  // At 0 the file lies directly under the root, which has no name to show.
  if (slash <= 0) return std::nullopt;
  const QString folder = fileNameOfPath(normalised.left(slash));
  if (folder.isEmpty() || folder == QStringLiteral(".")) return std::nullopt;
  return folder;
}

}  // namespace pelmora
