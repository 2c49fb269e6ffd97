#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace pelmora {

// The one breakpoint between the narrow layout (bars and a drawer) and the wide one (the
// side navigation), decided by the whole window's width. Attached to any item:
// `ResponsiveLayout.narrow` and `ResponsiveLayout.windowWidth` follow the item's window.
class ResponsiveLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("ResponsiveLayout is read as an attached property")
  QML_ATTACHED(pelmora::ResponsiveLayout)
  Q_PROPERTY(qreal windowWidth READ windowWidth NOTIFY windowWidthChanged FINAL)
  Q_PROPERTY(bool narrow READ narrow NOTIFY windowWidthChanged FINAL)

 public:
  static constexpr qreal kNarrowBelow = 700;
  static bool isNarrow(qreal windowWidth) { return windowWidth < kNarrowBelow; }

  explicit ResponsiveLayout(QObject* attachee = nullptr);

  static ResponsiveLayout* qmlAttachedProperties(QObject* attachee) { return new ResponsiveLayout(attachee); }

  qreal windowWidth() const;
  bool narrow() const { return isNarrow(windowWidth()); }

 signals:
  void windowWidthChanged();

 private:
  void follow(QQuickWindow* window);

  QPointer<QQuickWindow> window_;
  QMetaObject::Connection widthConnection_;
};

}  // namespace pelmora
