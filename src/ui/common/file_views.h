#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// What the file tiles compute: size texts, extension labels, thumbnail sources and
// decode widths. Holds no state.
class FileViews : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE static QString formatFileSize(qint64 bytes);
  // Empty path: none.
  Q_INVOKABLE static QString extensionLabel(const QString& path);
  Q_INVOKABLE static QUrl thumbnailSource(const QString& path, const QString& version = {});
  // Physical pixels for a logical width: the decode width of a thumbnail.
  Q_INVOKABLE static int cacheWidth(qreal logicalWidth, qreal devicePixelRatio);
};

}  // namespace pelmora
