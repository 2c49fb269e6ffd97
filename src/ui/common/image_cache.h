#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

namespace pelmora {

// Decoded images shared by the views, least recently used out first once their bytes
// pass the capacity. Qt Quick's own pixmap cache has no byte cap, so thumbnails go
// here. Safe to use from Qt Quick's image loader threads.
class ImageCache {
 public:
  static constexpr qint64 kDefaultCapacity = 134'217'728;  // 128 MiB

  explicit ImageCache(qint64 capacityBytes = kDefaultCapacity);
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  std::optional<QImage> find(const QString& key);
  // An image larger than the whole capacity is not kept.
  void insert(const QString& key, const QImage& image);
  void evict(const QString& key);
  void clear();

  qint64 capacity() const { return capacity_; }
  qint64 bytes() const;
  int count() const;

 private:
  struct Entry {
    QString key;
    QImage image;
  };

  void evictOver(qint64 limit);
  void eraseLocked(std::list<Entry>::iterator at);

  const qint64 capacity_;
  mutable QMutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  QHash<QString, std::list<Entry>::iterator> index_;
  qint64 bytes_ = 0;
};

}  // namespace pelmora
