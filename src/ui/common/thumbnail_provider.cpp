#include "ui/common/thumbnail_provider.h"

#include "ui/common/image_decode_cost.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelmora {

namespace {

// Runs on Qt Quick's loader threads, where the event loop's logger is not used: a
// failure is remembered (failureOf) and the view shows the broken-image icon.

constexpr qint64 kBytesPerMebibyte = 1024 * 1024;

const auto kBase64Options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// File name and version travel base64url-coded, so no path character can reach the
// URL's own syntax.
QString encodePart(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64(kBase64Options)); }

std::optional<QString> decodePart(const QString& text) {
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), kBase64Options | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return QString::fromUtf8(*decoded);
}

QString fileKeyOf(const QString& path, const QString& version) { return path + u'\n' + version; }

// One side scaled like the other; a picture far taller than wide still gives a side an
// int holds (and a decode too large to make).
int scaledSide(int side, int wanted, int whole) {
  const double scaled = std::round(double(side) * wanted / whole);
  return int(std::clamp(scaled, 1.0, double(std::numeric_limits<int>::max())));
}

// The decoded size for a wanted width (or height, when only that is given); the
// picture is never enlarged.
QSize fittedSize(const QSize& picture, const QSize& requested) {
  if (requested.width() > 0 && requested.width() < picture.width()) {
    return {requested.width(), scaledSide(picture.height(), requested.width(), picture.width())};
  }
  if (requested.width() <= 0 && requested.height() > 0 && requested.height() < picture.height()) {
    return {scaledSide(picture.width(), requested.height(), picture.height()), requested.height()};
  }
  return picture;
}

}  // namespace

ThumbnailProvider::ThumbnailProvider(std::shared_ptr<ImageCache> cache)
    : QQuickImageProvider(QQuickImageProvider::Image), cache_(std::move(cache)) {}

QUrl ThumbnailProvider::sourceOf(const QString& path, const QString& version) {
  return QUrl(QStringLiteral("image://%1/%2/%3")
                  .arg(QLatin1String(kProviderId), encodePart(path), encodePart(version)));
}

std::optional<ThumbnailFailure> ThumbnailProvider::failureOf(const QString& path, const QString& version) const {
  const QMutexLocker lock(&mutex_);
  const auto at = failures_.constFind(fileKeyOf(path, version));
  if (at == failures_.cend()) return std::nullopt;
  return *at;
}

void ThumbnailProvider::remember(const QString& fileKey, ThumbnailFailure failure) {
  const QMutexLocker lock(&mutex_);
  failures_.insert(fileKey, failure);
}

QImage ThumbnailProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const qsizetype slash = id.indexOf(u'/');
  const auto path = decodePart(id.left(slash));
  const auto version = slash < 0 ? std::optional<QString>() : decodePart(id.mid(slash + 1));
  if (!path || !version || path->isEmpty()) return {};
  const QString fileKey = fileKeyOf(*path, *version);
  {
    const QMutexLocker lock(&mutex_);
    if (failures_.contains(fileKey)) return {};
  }
  const QString cacheKey = fileKey + u'\n' + QString::number(requestedSize.width()) + u'x' +
                           QString::number(requestedSize.height());
  if (auto cached = cache_->find(cacheKey)) {
    if (size) *size = cached->size();
    return *cached;
  }

  if (QFileInfo(*path).size() == 0) {
    cache_->evict(cacheKey);
    remember(fileKey, ThumbnailFailure::empty);
    return {};
  }
  QImageReader reader(*path);
  reader.setAutoTransform(true);
  // Qt's own check on the picture a reader allocates; the header check below also
  // counts what the decoder keeps beside it.
  reader.setAllocationLimit(int(kDecodeBudget / kBytesPerMebibyte));
  const QSize header = reader.size();
  if (!header.isValid() || header.isEmpty()) {
    remember(fileKey, ThumbnailFailure::unreadable);
    return {};
  }
  const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
  const QSize shown = turned ? header.transposed() : header;
  if (size) *size = shown;
  const QSize target = fittedSize(shown, requestedSize);
  // Scaling applies before the EXIF turn, in the file's own orientation.
  const QSize decodeSize = turned ? target.transposed() : target;
  const auto cost = decodeBytes(reader, header, decodeSize);
  if (!cost) {
    remember(fileKey, ThumbnailFailure::unreadable);
    return {};
  }
  if (*cost > kDecodeBudget) {
    remember(fileKey, ThumbnailFailure::tooLarge);
    return {};
  }
  if (decodeSize != header) reader.setScaledSize(decodeSize);
  QImage image = reader.read();
  if (image.isNull()) {
    remember(fileKey, ThumbnailFailure::undecodable);
    return {};
  }
  if (image.width() > target.width()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  cache_->insert(cacheKey, image);
  return image;
}

}  // namespace pelmora
