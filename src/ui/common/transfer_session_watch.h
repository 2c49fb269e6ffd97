#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// Whether the transfer a view was opened for is still there. The room that follows the
// session marks its end, once; the view binds to `ended`.
class TransferSessionWatch : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the room that follows the session")
  Q_PROPERTY(bool ended READ ended NOTIFY endedChanged FINAL)

 public:
  using QObject::QObject;

  bool ended() const { return ended_; }
  void markEnded();

 signals:
  void endedChanged();

 private:
  bool ended_ = false;
};

}  // namespace pelmora
