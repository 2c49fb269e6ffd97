/*
 * Passes calls from QML on to the shared helpers, adding the current translations for labels.
 */
#include "ui/common/file_views.h"

#include "l10n/locale_settings.h"
#include "ui/common/file_labels.h"
#include "ui/common/file_size_text.h"
#include "ui/common/thumbnail_provider.h"

#include <cmath>

namespace pelmora {

// The qualifier picks the free function; without it the method would call itself.
QString FileViews::formatFileSize(qint64 bytes) { return pelmora::formatFileSize(bytes); }

QString FileViews::extensionLabel(const QString& path) {
  return fileExtensionLabel(path.isEmpty() ? std::nullopt : std::optional(path), currentTranslations());
}

QUrl FileViews::thumbnailSource(const QString& path, const QString& version) {
  return ThumbnailProvider::sourceOf(path, version);
}

int FileViews::cacheWidth(qreal logicalWidth, qreal devicePixelRatio) {
  // Rounded up: 33 × 1.25 = 41.25 gives 42.
  return int(std::ceil(logicalWidth * (devicePixelRatio > 0 ? devicePixelRatio : 1)));
}

}  // namespace pelmora
