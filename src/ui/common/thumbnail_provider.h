#pragma once

#include "ui/common/image_cache.h"

#include <QHash>
#include <QMutex>
#include <QQuickImageProvider>
#include <QUrl>

#include <memory>
#include <optional>

namespace pelmora {

// Why a file gave no thumbnail; remembered per file and version, so a broken file is
// not read again on every repaint.
enum class ThumbnailFailure { badId, empty, unreadable, tooLarge, undecodable };

// Thumbnails of local image files for `Image { asynchronous: true }`: Qt Quick's loader
// thread calls it, so decoding never blocks the event loop. It reads the header first,
// decodes straight to the requested width (never larger than the picture), turns the
// picture by its EXIF orientation and keeps the result in the shared cache. A picture
// whose decode would take more than kDecodeBudget, as its header tells, is refused
// undecoded, whatever its format.
//
// The program registers it once: engine.addImageProvider(ThumbnailProvider::kProviderId,
// new ThumbnailProvider(cache)); the engine owns the provider, the provider shares the cache.
class ThumbnailProvider : public QQuickImageProvider {
 public:
  static constexpr const char* kProviderId = "thumbnail";
  static constexpr qint64 kDecodeBudget = 64LL * 1024 * 1024;

  explicit ThumbnailProvider(std::shared_ptr<ImageCache> cache);

  // `requestedSize` is the Image's sourceSize: its width is the decode width.
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

  // The image source of a file; a new version (a history entry's id) decodes afresh a
  // file that was replaced under the same path.
  static QUrl sourceOf(const QString& path, const QString& version = {});

  std::optional<ThumbnailFailure> failureOf(const QString& path, const QString& version = {}) const;

 private:
  void remember(const QString& fileKey, ThumbnailFailure failure);

  std::shared_ptr<ImageCache> cache_;
  mutable QMutex mutex_;
  QHash<QString, ThumbnailFailure> failures_;
};

}  // namespace pelmora
