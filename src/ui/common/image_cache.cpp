/*
 * Keeps images in a list ordered by last use, with a hash from key to list node, so finding,
 * moving to the front and removing need no search. A byte total changes together with both
 * containers and tells an insert how much to drop from the back. The public methods here take the
 * mutex, which is not recursive, so evictOver and eraseLocked expect it to be held already.
 */
#include "ui/common/image_cache.h"

#include <QMutexLocker>

namespace pelmora {

ImageCache::ImageCache(qint64 capacityBytes) : capacity_(capacityBytes) {}

std::optional<QImage> ImageCache::find(const QString& key) {
  const QMutexLocker lock(&mutex_);
  const auto at = index_.constFind(key);
  if (at == index_.cend()) return std::nullopt;
  // Splicing relinks the node without copying it, so the iterator stored in the index stays valid.
  entries_.splice(entries_.begin(), entries_, *at);
  return entries_.front().image;
}

void ImageCache::insert(const QString& key, const QImage& image) {
  const QMutexLocker lock(&mutex_);
  // The old image goes first, even when the new one then proves too large to keep, so a lookup
  // cannot return the outdated picture.
  if (const auto at = index_.constFind(key); at != index_.cend()) eraseLocked(*at);
  const qint64 size = image.sizeInBytes();
  if (size > capacity_) return;
  // Makes room beforehand: with a capacity of 100 and a new image of 30, old entries go until at
  // most 70 bytes remain.
  evictOver(capacity_ - size);
  entries_.push_front(Entry{key, image});
  index_.insert(key, entries_.begin());
  bytes_ += size;
}

void ImageCache::evict(const QString& key) {
  const QMutexLocker lock(&mutex_);
  if (const auto at = index_.constFind(key); at != index_.cend()) eraseLocked(*at);
}

void ImageCache::clear() {
  const QMutexLocker lock(&mutex_);
  entries_.clear();
  index_.clear();
  bytes_ = 0;
}

qint64 ImageCache::bytes() const {
  const QMutexLocker lock(&mutex_);
  return bytes_;
}

int ImageCache::count() const {
  const QMutexLocker lock(&mutex_);
  return int(entries_.size());
}

void ImageCache::evictOver(qint64 limit) {
  while (bytes_ > limit && !entries_.empty()) eraseLocked(std::prev(entries_.end()));
}

void ImageCache::eraseLocked(std::list<Entry>::iterator at) {
  bytes_ -= at->image.sizeInBytes();
  // The key lives in the node, so the index entry has to go before the node is erased.
  index_.remove(at->key);
  entries_.erase(at);
}

}  // namespace pelmora
