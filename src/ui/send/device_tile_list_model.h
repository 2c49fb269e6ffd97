#pragma once

#include "core/models/device_type.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pelmora {

// One device card of the send tab: the device as shown and, while an upload to it
// runs, the card's progress texts.
struct DeviceTileRow {
  QString key;  // the fingerprint (the address for a device without one)
  QString fingerprint;
  QString ip;
  QString name;      // display form of peer text
  QString subtitle;  // the model, else the type's name
  QString glyph;
  bool paired = false;
  bool transferring = false;
  double fraction = 0;
  QString fileCountText;
  QString percentText;
  QString remainingText;
  QString bytesText;

  friend bool operator==(const DeviceTileRow&, const DeviceTileRow&) = default;
};

// Device cards keyed by fingerprint. A new list is applied as removals, moves, inserts
// and changed rows, so a progress step of one upload repaints only its own card.
class DeviceTileListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Owned by the send tab")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Role {
    KeyRole = Qt::UserRole + 1,
    FingerprintRole,
    IpRole,
    NameRole,
    SubtitleRole,
    GlyphRole,
    PairedRole,
    TransferringRole,
    FractionRole,
    FileCountTextRole,
    PercentTextRole,
    RemainingTextRole,
    BytesTextRole,
  };
  Q_ENUM(Role)

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Keys must be unique.
  void setRows(std::vector<DeviceTileRow> rows);
  const std::vector<DeviceTileRow>& rows() const { return rows_; }

 signals:
  void countChanged();

 private:
  int indexOf(const QString& key, int from) const;

  std::vector<DeviceTileRow> rows_;
};

}  // namespace pelmora
