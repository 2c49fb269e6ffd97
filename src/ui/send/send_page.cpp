/*
 * Builds the whole content of the send tab as one comparable value, from its inputs alone and
 * without side effects. deriveSendPage joins each nearby device with its first favorite record,
 * puts it in the visible or the hidden list, then sorts both lists with the same comparison. The
 * order of favorites therefore sets the order of the paired cards.
 */
#include "ui/send/send_page.h"

#include <QHash>
#include <QHostAddress>

#include <algorithm>

namespace pelmora {

namespace {

// Unpaired devices sort after every paired one.
constexpr int kUnpairedSortKey = 0x100000;
// Shifting a 64-bit value by 64 or more is undefined, so higher type values are skipped.
constexpr int kDeviceTypeBits = 64;

// Equal keys (the unpaired devices) fall back to the IPv4 order, then the text.
bool ipLess(const QString& a, const QString& b) {
  bool okA = false;
  bool okB = false;
  const quint32 va = QHostAddress(a).toIPv4Address(&okA);
  const quint32 vb = QHostAddress(b).toIPv4Address(&okB);
  // Compared as numbers, a last part of 9 comes before 10; as text it would come after.
  if (okA && okB && va != vb) return va < vb;
  // An address that reads as IPv4 goes before one that does not.
  if (okA != okB) return okA;
  return a < b;
}

}  // namespace

SendPageSettings SendPageSettings::of(const SettingsState& settings) {
  return {settings.filePreviews, settings.uploadGridView, settings.hideUnpaired, settings.hideDeviceTypes};
}

QString SendPageDevice::name() const {
  if (pairedRecord) return pairedRecord->editedAlias.value_or(pairedRecord->alias);
  return device.alias;
}

std::vector<DeviceType> deviceTypesOfBits(qint64 bits) {
  std::vector<DeviceType> types;
  for (std::size_t i = 0; i < EnumTraits<DeviceType>::names.size(); ++i) {
    // For bits = 5 (binary 101) the types with values 0 and 2 are returned.
    if (int(i) < kDeviceTypeBits && (quint64(bits) >> i) & 1U) types.push_back(DeviceType(i));
  }
  return types;
}

std::optional<FavoriteDevice> firstRecordOf(const std::vector<FavoriteDevice>& favorites,
                                            const QString& fingerprint) {
  const auto at = std::find_if(favorites.begin(), favorites.end(),
                               [&](const FavoriteDevice& record) { return record.fingerprint == fingerprint; });
  if (at == favorites.end()) return std::nullopt;
  return *at;
}

SendPage deriveSendPage(const SelectedFiles& files, const OrderedMap<Device>& nearby, bool scanning,
                        const std::vector<FavoriteDevice>& favorites, const SendPageSettings& settings) {
  SendPage page;
  page.selectedFiles = files;
  page.scanning = scanning;
  page.filePreviews = settings.filePreviews;
  page.uploadGridView = settings.uploadGridView;
  page.hiddenDeviceTypes = deviceTypesOfBits(settings.hideDeviceTypes);

  // The first record of a fingerprint is the one shown, so its place is the order.
  QHash<QString, int> order;
  for (int i = 0; i < int(favorites.size()); ++i) {
    // Favorites X, Y, X give X place 0 and Y place 1; the repeat must not move X to 2.
    if (!order.contains(favorites[i].fingerprint)) order.insert(favorites[i].fingerprint, i);
  }
  const auto hiddenType = [&](DeviceType type) {
    return std::find(page.hiddenDeviceTypes.begin(), page.hiddenDeviceTypes.end(), type) !=
           page.hiddenDeviceTypes.end();
  };

  for (const auto& [ip, device] : nearby) {
    SendPageDevice entry{device, firstRecordOf(favorites, device.fingerprint)};
    // One reason is enough to hide: the device's type, being unpaired while those are hidden, or
    // the record's own flag.
    const bool hidden = hiddenType(device.deviceType) || (!entry.pairedRecord && settings.hideUnpaired) ||
                        (entry.pairedRecord && entry.pairedRecord->hideDevice);
    (hidden ? page.hiddenDevices : page.visibleDevices).push_back(std::move(entry));
  }

  const auto sortKey = [&](const SendPageDevice& entry) { return order.value(entry.device.fingerprint, kUnpairedSortKey); };
  const auto byOrder = [&](const SendPageDevice& a, const SendPageDevice& b) {
    const int ka = sortKey(a);
    const int kb = sortKey(b);
    if (ka != kb) return ka < kb;
    return ipLess(a.device.ip, b.device.ip);
  };
  // Stable sorting keeps the map's order for entries that compare equal.
  std::stable_sort(page.visibleDevices.begin(), page.visibleDevices.end(), byOrder);
  std::stable_sort(page.hiddenDevices.begin(), page.hiddenDevices.end(), byOrder);
  return page;
}

}  // namespace pelmora
