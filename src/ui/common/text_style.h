#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// One entry of the type scale: the font and the line height in pixels.
struct TextStyle {
  Q_GADGET
  QML_VALUE_TYPE(textStyle)
  Q_PROPERTY(QFont font MEMBER font)
  Q_PROPERTY(qreal lineHeight MEMBER lineHeight)

 public:
  QFont font;
  qreal lineHeight = 0;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

}  // namespace pelmora
