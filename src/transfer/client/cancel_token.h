#pragma once

#include <QObject>

namespace pelmora {

// The cancel handle of a group of requests: cancelling it aborts every request that
// carries it, at once, and every later one before it starts.
class CancelToken : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  bool isCanceled() const { return canceled_; }
  void cancel() {
    if (canceled_) return;
    canceled_ = true;
    emit canceled();
  }

 signals:
  void canceled();

 private:
  bool canceled_ = false;
};

}  // namespace pelmora
