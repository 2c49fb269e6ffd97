/*
 * Keeps the send tab's page and device cards in step with the selection, nearby devices,
 * favorites, settings, sessions and progress. Changes to page inputs go through derive(), which
 * rebuilds page_ and stops if it is equal; session, progress and language changes only rebuild the
 * rows through refreshTiles(). Cards are addressed by the key from keyOf, which deviceOf turns
 * back into a page entry when one is tapped. A tap either asks to cancel the device's running
 * session or starts a send with the current selection.
 */
#include "ui/send/send_tab_model.h"

#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "transfer/send/upload_profile.h"
#include "ui/common/device_type_glyph.h"
#include "ui/common/display_text.h"
#include "ui/send/tile_progress.h"

#include <QSet>

#include <algorithm>

namespace pelmora {

namespace {

const Logger log("SendTab");

template <class T, class F>
Subscription listenTo(Notifier<T>& notifier, F onChange) {
  return notifier.listen([onChange](const T& previous, const T& next) { onChange(previous, next); });
}

QString subtitleOf(const Device& device, const Translations& texts) {
  if (device.deviceModel && !device.deviceModel->isEmpty()) return displayPeerText(*device.deviceModel);
  const QStringList names = texts.deviceTypeNames();
  const auto index = qsizetype(device.deviceType);
  return index < names.size() ? names.at(index) : QString();
}

// The same sessions in the same states: what changed is a step of their files, which
// the cards show once a frame.
bool sameSessions(const SendSessionMap& previous, const SendSessionMap& next) {
  // Equal sizes keep before from running past the end of previous in the loop below.
  if (previous.size() != next.size()) return false;
  auto before = previous.begin();
  for (const auto& [id, session] : next) {
    if (before->first != id || before->second.status != session.status) return false;
    ++before;
  }
  return true;
}

QString keyOf(const Device& device) {
  // The prefix keeps address keys apart from fingerprint keys, as both kinds share one set in
  // rowsOf.
  return device.fingerprint.isEmpty() ? QStringLiteral("ip:") + device.ip : device.fingerprint;
}

}  // namespace

SendTabModel::SendTabModel(SendTabDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), tileSteps_([this] { refreshTiles(); }) {
  selectedFilesModel_ = std::make_unique<SelectedFilesModel>(SelectedFilesModelDependencies{
      dependencies_.selectedFiles, dependencies_.settings, dependencies_.pickFiles, dependencies_.openFile});
  const auto rederive = [this](const auto&, const auto&) { derive(); };
  subscriptions_.push_back(listenTo(dependencies_.selectedFiles, rederive));
  subscriptions_.push_back(listenTo(dependencies_.nearbyDevices, rederive));
  subscriptions_.push_back(listenTo(dependencies_.favorites, rederive));
  subscriptions_.push_back(listenTo(dependencies_.settings, [this](const SettingsState& previous, const SettingsState& next) {
    if (!(SendPageSettings::of(previous) == SendPageSettings::of(next))) derive();
  }));
  subscriptions_.push_back(listenTo(dependencies_.sessions, [this](const SendSessionMap& previous, const SendSessionMap& next) {
    // A started or ended session, or a new status, must show at once; file steps can wait for
    // tileSteps_.
    if (sameSessions(previous, next)) {
      tileSteps_.request();
    } else {
      refreshTiles();
    }
  }));
  subscriptions_.push_back(listenTo(dependencies_.progress, [this](const auto&, const auto&) { tileSteps_.request(); }));
  // derive() would stop early here, since no page field depends on the language; only the row
  // texts do.
  subscriptions_.push_back(LocaleSettings::instance().listen([this](AppLocale, AppLocale) { refreshTiles(); }));
  // The first derivation: without it the tab would stay blank until some notifier fires.
  derive();
}

SendTabModel::~SendTabModel() = default;

void SendTabModel::derive() {
  const NearbyDevicesState& nearby = dependencies_.nearbyDevices.state();
  SendPage next = deriveSendPage(dependencies_.selectedFiles.state(), nearby.devices, nearby.scanningNow,
                                 dependencies_.favorites.state(), SendPageSettings::of(dependencies_.settings.state()));
  if (next == page_) return;
  // Saved before page_ is overwritten, the last moment the old count is known.
  previousVisibleCount_ = page_.visibleDevices.size();
  page_ = std::move(next);
  // Rows are rebuilt before pageChanged, so a listener that reads them sees the new page's cards.
  refreshTiles();
  emit pageChanged();
}

void SendTabModel::refreshTiles() {
  visible_.setRows(rowsOf(page_.visibleDevices));
  hidden_.setRows(rowsOf(page_.hiddenDevices));
}

// A tile's session is found by fingerprint, so an address change never shows one
// device's upload on another's card; only a device without one goes by address.
const SendSessionState* SendTabModel::sessionFor(const Device& device) const {
  // The returned pointer leads into the notifier's map, so callers use it at once or copy what
  // they need before suspending.
  for (const auto& [id, session] : dependencies_.sessions.state()) {
    const bool same = device.fingerprint.isEmpty() ? session.target.ip == device.ip
                                                   : session.target.fingerprint == device.fingerprint;
    if (same) return &session;
  }
  return nullptr;
}

std::vector<DeviceTileRow> SendTabModel::rowsOf(const std::vector<SendPageDevice>& devices) const {
  const Translations& texts = currentTranslations();
  const qint64 now = dependencies_.now();
  std::vector<DeviceTileRow> rows;
  QSet<QString> keys;
  for (const SendPageDevice& entry : devices) {
    const Device& device = entry.device;
    // One card per device, even when it answers on two addresses.
    const QString key = keyOf(device);
    // Both entries of such a device have the same sort key, so the lower IPv4 address comes first
    // and is kept. The key set lives for one list only.
    if (keys.contains(key)) continue;
    keys.insert(key);
    DeviceTileRow row;
    row.key = key;
    row.fingerprint = device.fingerprint;
    row.ip = device.ip;
    row.name = displayPeerText(entry.name());
    row.subtitle = subtitleOf(device, texts);
    row.glyph = deviceTypeGlyph(device.deviceType);
    row.paired = entry.paired();
    if (const SendSessionState* session = sessionFor(device)) {
      const auto progress = dependencies_.progress.state().find(session->sessionId);
      const TransferProgress* record = progress == dependencies_.progress.state().end() ? nullptr : &progress->second;
      // When no progress data results, the row stays an ordinary card although a session exists.
      if (const auto data = buildTileProgress(*session, record, uploadProfileFor(session->target))) {
        row.transferring = true;
        row.fraction = progressFraction(*data);
        row.fileCountText = displayPeerText(fileCountText(*data, texts));
        row.percentText = percentText(*data, texts);
        row.remainingText = remainingText(*data, now, texts);
        row.bytesText = bytesText(*data, texts);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

QVariantList SendTabModel::hiddenDeviceTypes() const {
  QVariantList types;
  for (const DeviceType type : page_.hiddenDeviceTypes) types << int(type);
  return types;
}

const SendPageDevice* SendTabModel::deviceOf(const QString& key) const {
  for (const auto* list : {&page_.visibleDevices, &page_.hiddenDevices}) {
    for (const SendPageDevice& entry : *list) {
      // Within a list the first match is the entry rowsOf kept for that key. The pointer leads
      // into page_ and must not be used after the next derive().
      if (keyOf(entry.device) == key) return &entry;
    }
  }
  return nullptr;
}

void SendTabModel::tapDevice(const QString& key) { tap(key); }

// key is taken by value because a coroutine stores a reference parameter only as a reference,
// which could dangle after a suspension.
QCoro::Task<> SendTabModel::tap(QString key) {
  try {
    const SendPageDevice* entry = deviceOf(key);
    if (!entry) co_return;
    // A copy, since page_ can be replaced while the coroutine is suspended.
    const Device device = entry->device;
    if (const SendSessionState* session = sessionFor(device)) {
      const QString sessionId = session->sessionId;
      const QString alias = session->target.alias;
      // Callbacks and texts are copied to the frame so nothing after co_await touches the model,
      // which may be gone while the question is open.
      const auto ask = dependencies_.askCancelSession;
      const auto cancel = dependencies_.cancelSend;
      if (!ask) co_return;
      const bool confirmed = co_await ask(alias, sessionId);
      if (confirmed && cancel) cancel(sessionId);
      co_return;
    }
    // The record the card shows is the one the send uses.
    const std::optional<FavoriteDevice> record = entry->pairedRecord;
    const SelectedFiles files = page_.selectedFiles;
    const auto send = dependencies_.startSend;
    if (send) co_await send(record, files, device);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Tapping a device failed"), QString::fromUtf8(error.what()));
  }
}

void SendTabModel::refreshNearbyDevices() {
  const auto refresh = dependencies_.refreshNearbyDevices;
  if (!refresh) return;
  // The function is passed as a parameter, which the coroutine frame copies; a capture would live
  // in the temporary lambda, which is destroyed at the end of this statement while the scan may
  // still be running.
  [](auto run) -> QCoro::Task<> {
    try {
      co_await run();
    } catch (const std::exception& error) {
      log.warning(QStringLiteral("The scan failed"), QString::fromUtf8(error.what()));
    }
  }(refresh);
}

void SendTabModel::openUploadGuide() const {
  if (hasUploadGuide() && dependencies_.openUrl) dependencies_.openUrl(dependencies_.uploadGuide);
}

void SendTabModel::addFiles() { selectedFilesModel_->addFiles(); }

void SendTabModel::toggleHiddenDevices() {
  // Flips a flag only; refreshTiles() builds the hidden rows whether they are shown or not.
  showHiddenDevices_ = !showHiddenDevices_;
  emit showHiddenDevicesChanged();
}

bool SendTabModel::isDeviceTypeHidden(int type) const {
  return std::find(page_.hiddenDeviceTypes.begin(), page_.hiddenDeviceTypes.end(), DeviceType(type)) !=
         page_.hiddenDeviceTypes.end();
}

void SendTabModel::toggleDeviceType(int type) {
  // QML passes a plain int, so the range is checked before the cast to DeviceType.
  if (type < 0 || type >= int(EnumTraits<DeviceType>::names.size())) return;
  // Edits a copy: page_ changes once the stored setting comes back through the settings listener
  // and derive(), which also restores the enum's order.
  std::vector<DeviceType> types = page_.hiddenDeviceTypes;
  const auto at = std::find(types.begin(), types.end(), DeviceType(type));
  if (at != types.end()) {
    types.erase(at);
  } else {
    types.push_back(DeviceType(type));
  }
  try {
    dependencies_.settings.setHiddenDeviceTypes(types);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("The device filter could not be stored"), QString::fromUtf8(error.what()));
  }
}

}  // namespace pelmora
