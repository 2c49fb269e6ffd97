/*
 * Gives QML one singleton through which views call the shared C++ spacing and text functions, all
 * of them static and free of state.
 */
#pragma once

#include "ui/common/page_spacing.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// The layout arithmetic and text shaping that views share; holds no state.
class ViewHelpers : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The type is written with its namespace because moc records it as spelled. A view without side
  // paddings passes the width alone.
  Q_INVOKABLE static pelmora::PageSpacing pageSpacing(qreal width, qreal paddingLeft = 0, qreal paddingRight = 0);
  Q_INVOKABLE static QString truncateLongText(const QString& text);
  Q_INVOKABLE static QString displayPeerText(const QString& text);
  Q_INVOKABLE static QString isolateIpRanges(const QString& text);
  Q_INVOKABLE static QString inLayoutDirection(const QString& text, bool rightToLeft);
  Q_INVOKABLE static QString unreadBadgeText(int count);
};

}  // namespace pelmora
