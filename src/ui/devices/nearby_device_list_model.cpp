/*
 * Keeps a list of nearby devices that are not paired, rebuilt from two watched sources: the
 * discovery state and the paired records. A change in either runs the same update, which replaces
 * the rows and then signals what flipped. Scans run as detached tasks while the list stays open.
 * Pairing and adding by hand share one closing flag, so a list acts on only one of them, once.
 */
#include "ui/devices/nearby_device_list_model.h"

#include "core/logging/logger.h"
#include "ui/common/detached_task.h"
#include "ui/common/device_type_glyph.h"
#include "ui/common/display_text.h"

#include <algorithm>

namespace pelmora {

namespace {

const Logger log("NearbyDeviceList");

}  // namespace

// The row key joins address and fingerprint, so another device appearing at a known address gets a
// row of its own.
NearbyDeviceListModel::NearbyDeviceListModel(NearbyDeviceListModelDependencies dependencies, QObject* parent)
    : KeyedListModel<Device>([](const Device& device) { return device.ip + QLatin1Char('/') + device.fingerprint; },
                             parent),
      dependencies_(std::move(dependencies)) {
  update();
  nearbyListener_ = dependencies_.nearbyDevices.listen([this](const auto&, const auto&) { update(); });
  favoritesListener_ = dependencies_.favorites.listen([this](const auto&, const auto&) { update(); });
}

NearbyDeviceListModel::~NearbyDeviceListModel() = default;

std::vector<Device> NearbyDeviceListModel::shownDevices(const NearbyDevicesState& nearby,
                                                        const std::vector<FavoriteDevice>& paired) {
  std::vector<Device> shown;
  for (const auto& [ip, device] : nearby.devices) {
    // Matching is by fingerprint alone: one paired record hides the device at every address, even
    // one the record does not hold.
    const bool isPaired = std::any_of(paired.begin(), paired.end(), [&device](const FavoriteDevice& favorite) {
      return favorite.fingerprint == device.fingerprint;
    });
    if (!isPaired) shown.push_back(device);
  }
  return shown;
}

void NearbyDeviceListModel::update() {
  // Read before the rows are replaced, since `empty` looks at the rows themselves; going from two
  // rows to one then sends no signal.
  const bool wasEmpty = empty();
  const NearbyDevicesState& nearby = dependencies_.nearbyDevices.state();
  applyRows(shownDevices(nearby, dependencies_.favorites.state()));
  if (wasEmpty != empty()) emit emptyChanged();
  if (scanning_ != nearby.scanningNow) {
    scanning_ = nearby.scanningNow;
    emit scanningChanged();
  }
}

QVariant NearbyDeviceListModel::data(const QModelIndex& index, int role) const {
  const Device* device = rowAt(index);
  if (!device) return {};
  switch (role) {
    case Qt::DisplayRole:
    case NameRole:
      return displayPeerText(device->alias);
    case GlyphRole:
      return deviceTypeGlyph(device->deviceType);
    case IpRole:
      return device->ip;
    default:
      return {};
  }
}

QHash<int, QByteArray> NearbyDeviceListModel::roleNames() const {
  return {{NameRole, "name"}, {GlyphRole, "glyph"}, {IpRole, "ip"}};
}

void NearbyDeviceListModel::startScan() {
  if (scanStarted_ || !dependencies_.smartScan) return;
  // Set before the task starts, so a repeated call cannot start a second scan. Without a scan
  // callback the flag stays false.
  scanStarted_ = true;
  runDetached(log, QStringLiteral("Nearby device action failed"), dependencies_.smartScan);
}

void NearbyDeviceListModel::refresh() {
  if (dependencies_.refreshNearbyDevices) runDetached(log, QStringLiteral("Nearby device action failed"), dependencies_.refreshNearbyDevices);
}

void NearbyDeviceListModel::pairWithDevice(int row) {
  if (closed_ || row < 0 || row >= rowCount()) return;
  closed_ = true;
  // The device and the callback are copied before the signal, because a handler may delete this
  // list. After the emit no member is touched, and `addManually` keeps to the same order.
  const Device device = rows()[std::size_t(row)];
  const auto requestPairing = dependencies_.requestPairing;
  emit closeRequested();
  if (requestPairing) runDetached(log, QStringLiteral("Nearby device action failed"), [requestPairing, device] { return requestPairing(device, false); });
}

void NearbyDeviceListModel::addManually() {
  if (closed_) return;
  closed_ = true;
  const auto openAddDevice = dependencies_.openAddDevice;
  emit closeRequested();
  if (openAddDevice) runDetached(log, QStringLiteral("Nearby device action failed"), openAddDevice);
}

}  // namespace pelmora
