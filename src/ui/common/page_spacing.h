#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// Page content is a centred column at most kMaxContentWidth wide: its width and the
// space left and right of it.
struct PageSpacing {
  Q_GADGET
  QML_VALUE_TYPE(pageSpacing)
  Q_PROPERTY(qreal contentWidth MEMBER contentWidth)
  Q_PROPERTY(qreal left MEMBER left)
  Q_PROPERTY(qreal right MEMBER right)

 public:
  static constexpr qreal kMaxContentWidth = 500;

  qreal contentWidth = kMaxContentWidth;
  qreal left = 0;
  qreal right = 0;

  // A width that is not a finite number (an unbounded layout) counts as the column's own.
  static PageSpacing fromWidth(qreal width, qreal paddingLeft = 0, qreal paddingRight = 0);

  // The side insets of content placed by this spacing; `extra` may be negative, to let
  // a child with its own padding reach out to the side.
  Q_INVOKABLE qreal insetLeft(qreal extra = 0, qreal minSide = 0) const;
  Q_INVOKABLE qreal insetRight(qreal extra = 0, qreal minSide = 0) const;

  friend bool operator==(const PageSpacing&, const PageSpacing&) = default;
};

}  // namespace pelmora
