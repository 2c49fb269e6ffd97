#pragma once

#include "core/models/device.h"
#include "core/models/favorite_device.h"
#include "core/notifier.h"
#include "discovery/nearby_devices_state.h"
#include "ui/common/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace pelmora {

// What the nearby device list works with; each reference must outlive the list.
struct NearbyDeviceListModelDependencies {
  Notifier<NearbyDevicesState>& nearbyDevices;
  Notifier<std::vector<FavoriteDevice>>& favorites;
  // The send side's pairing road (device, confirm).
  std::function<QCoro::Task<>(Device, bool)> requestPairing;
  // The scan an opening starts, and the scan button's forced one.
  std::function<QCoro::Task<>()> smartScan;
  std::function<QCoro::Task<>()> refreshNearbyDevices;
  // The add-device dialog, opened once this list is closed.
  std::function<QCoro::Task<>()> openAddDevice;
};

// The nearby devices that are not paired yet, in discovery's order and without any
// other filter: a tap pairs at once (the tap is the confirmation). One row per address,
// so a device seen at two addresses shows twice until its fingerprint is paired.
// moc and the QML type registrar cannot name a template base: they are shown the list
// model that the template adds no meta-object to, so QML knows the type as a QObject.
#ifdef Q_MOC_RUN
class NearbyDeviceListModel : public QAbstractListModel {
#else
class NearbyDeviceListModel : public KeyedListModel<Device> {
#endif
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the home page for its add-device button")
  Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged FINAL)
  Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged FINAL)

 public:
  enum Role {
    NameRole = Qt::UserRole + 1,  // the alias, as peer text
    GlyphRole,  // the device type's glyph
    IpRole,
  };
  Q_ENUM(Role)

  explicit NearbyDeviceListModel(NearbyDeviceListModelDependencies dependencies, QObject* parent = nullptr);
  ~NearbyDeviceListModel() override;

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool scanning() const { return scanning_; }
  bool empty() const { return rows().empty(); }

  // After the list's first frame: the one scan of this opening.
  Q_INVOKABLE void startScan();
  Q_INVOKABLE void refresh();
  // Closes the list, then pairs without asking.
  Q_INVOKABLE void pairWithDevice(int row);
  // Closes the list, then opens the add-device dialog.
  Q_INVOKABLE void addManually();

  // Unpaired nearby devices, in the map's order.
  static std::vector<Device> shownDevices(const NearbyDevicesState& nearby, const std::vector<FavoriteDevice>& paired);

 signals:
  void scanningChanged();
  void emptyChanged();
  // The list closes now.
  void closeRequested();

 private:
  void update();

  NearbyDeviceListModelDependencies dependencies_;
  bool scanning_ = false;
  bool scanStarted_ = false;
  bool closed_ = false;
  Subscription nearbyListener_;
  Subscription favoritesListener_;
};

}  // namespace pelmora
