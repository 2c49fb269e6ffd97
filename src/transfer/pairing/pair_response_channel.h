#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

namespace pelmora {

// The answer to a pending pairing request: the page adds one boolean (true = approved)
// and closes it; the waiting route handler reads the first value. A value added before
// anyone reads is kept, so the page may answer before the handler starts to wait.
class PairResponseChannel : public QObject {
  Q_OBJECT

 public:
  // Ignored once the channel is closed.
  void add(bool approved);
  void close();

  bool isClosed() const { return closed_; }
  std::optional<bool> firstValue() const { return value_; }

  // The first value, as soon as there is one; none when the channel closes without one.
  QCoro::Task<std::optional<bool>> first();

 signals:
  void changed();

 private:
  std::optional<bool> value_;
  bool closed_ = false;
};

}  // namespace pelmora
