#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// The drag of one row of a reorderable list, shared by the list and its rows: which row
// is lifted, how far it has moved and where it would land. A drop reports the lifted
// row's key and its final index, once: the owner moves the record by key, so a drop
// never moves another record than the one that was lifted. Rows coming or going under
// the finger end the drag without a drop.
class ReorderDrag : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The rows of the list; the landing row stays within them.
  Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged FINAL)
  Q_PROPERTY(bool active READ active NOTIFY changed FINAL)
  Q_PROPERTY(int from READ from NOTIFY changed FINAL)
  Q_PROPERTY(QString key READ key NOTIFY changed FINAL)
  Q_PROPERTY(int to READ to NOTIFY changed FINAL)
  Q_PROPERTY(qreal offset READ offset NOTIFY changed FINAL)
  Q_PROPERTY(qreal rowHeight READ rowHeight NOTIFY changed FINAL)

 public:
  explicit ReorderDrag(QObject* parent = nullptr);

  int count() const { return count_; }
  void setCount(int count);
  bool active() const { return from_ >= 0; }
  int from() const { return from_; }
  const QString& key() const { return key_; }
  int to() const { return to_; }
  qreal offset() const { return offset_; }
  qreal rowHeight() const { return rowHeight_; }

  Q_INVOKABLE void begin(int row, qreal rowHeight, const QString& key);
  // The pointer's distance from where it was pressed.
  Q_INVOKABLE void move(qreal offset);
  // A release drops, a cancel only puts the row back.
  Q_INVOKABLE void end(bool drop);

 signals:
  void countChanged();
  void changed();
  void dropped(const QString& key, int to);

 private:
  int count_ = 0;
  int from_ = -1;
  QString key_;
  int to_ = -1;
  qreal offset_ = 0;
  qreal rowHeight_ = 0;
};

}  // namespace pelmora
