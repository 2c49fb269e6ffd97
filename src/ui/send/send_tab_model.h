#pragma once

#include "core/now_ms.h"
#include "discovery/nearby_devices_state.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/send/send_session_state.h"
#include "ui/common/frame_throttle.h"
#include "ui/send/device_tile_list_model.h"
#include "ui/send/selected_files_model.h"
#include "ui/send/send_page.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace pelmora {

class FavoritesService;
class SettingsService;

// What the send tab reads and what its actions reach; each reference outlives the model.
struct SendTabDependencies {
  SelectedFilesNotifier& selectedFiles;
  Notifier<NearbyDevicesState>& nearbyDevices;
  Notifier<std::vector<FavoriteDevice>>& favorites;
  SettingsService& settings;
  Notifier<SendSessionMap>& sessions;
  Notifier<TransferProgressMap>& progress;
  // SendController.startSend and cancelSend.
  std::function<QCoro::Task<>(std::optional<FavoriteDevice>, SelectedFiles, Device)> startSend;
  std::function<void(const QString& sessionId)> cancelSend;
  // "Cancel the upload to <alias>?"; true cancels that session.
  std::function<QCoro::Task<bool>(QString alias, QString sessionId)> askCancelSession;
  // A forced smart scan.
  std::function<QCoro::Task<>()> refreshNearbyDevices;
  // The file dialog; what it picks goes into the selection.
  std::function<QCoro::Task<>()> pickFiles;
  std::function<void(const QString& path)> openFile;
  std::function<qint64()> now = nowMs;
  // The maker's upload guide page, a setting of the build; none hides its link.
  QUrl uploadGuide = {};
  std::function<void(const QUrl&)> openUrl = {};
};

// The send tab: the page derived from the selection, nearby and paired devices and four
// settings; the device cards with the progress of their uploads; the tab's own state
// (hidden section open) and its actions. A progress step repaints only its own card,
// and the cards follow progress at most once a frame.
class SendTabModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built by the application root")
  Q_PROPERTY(pelmora::DeviceTileListModel* visibleDevices READ visibleDevices CONSTANT FINAL)
  Q_PROPERTY(pelmora::DeviceTileListModel* hiddenDevices READ hiddenDevices CONSTANT FINAL)
  Q_PROPERTY(pelmora::SelectedFilesModel* selectedFiles READ selectedFiles CONSTANT FINAL)
  Q_PROPERTY(bool scanning READ scanning NOTIFY pageChanged FINAL)
  Q_PROPERTY(bool showPlaceholder READ showPlaceholder NOTIFY pageChanged FINAL)
  Q_PROPERTY(bool animatePlaceholder READ animatePlaceholder NOTIFY pageChanged FINAL)
  Q_PROPERTY(QVariantList hiddenDeviceTypes READ hiddenDeviceTypes NOTIFY pageChanged FINAL)
  // Changes with the hidden types; views bind to it around isDeviceTypeHidden.
  Q_PROPERTY(int hiddenTypeCount READ hiddenTypeCount NOTIFY pageChanged FINAL)
  Q_PROPERTY(bool showHiddenDevices READ showHiddenDevices NOTIFY showHiddenDevicesChanged FINAL)
  Q_PROPERTY(bool hasUploadGuide READ hasUploadGuide CONSTANT FINAL)

 public:
  explicit SendTabModel(SendTabDependencies dependencies, QObject* parent = nullptr);
  ~SendTabModel() override;

  DeviceTileListModel* visibleDevices() { return &visible_; }
  DeviceTileListModel* hiddenDevices() { return &hidden_; }
  SelectedFilesModel* selectedFiles() { return selectedFilesModel_.get(); }
  const SendPage& page() const { return page_; }

  bool scanning() const { return page_.scanning; }
  // While a scan runs, or while no device is shown.
  bool showPlaceholder() const { return page_.visibleDevices.empty() || page_.scanning; }
  // Only a change after devices were already shown animates.
  bool animatePlaceholder() const { return !page_.visibleDevices.empty() && previousVisibleCount_ > 0; }
  QVariantList hiddenDeviceTypes() const;
  int hiddenTypeCount() const { return int(page_.hiddenDeviceTypes.size()); }
  bool showHiddenDevices() const { return showHiddenDevices_; }
  bool hasUploadGuide() const { return !dependencies_.uploadGuide.isEmpty(); }

  // A card's tap, by the card's key (its fingerprint). A device with a session of any
  // status is only offered that session's cancel; otherwise the send controller sends,
  // pairs or asks for files.
  Q_INVOKABLE void tapDevice(const QString& key);
  QCoro::Task<> tap(QString key);
  Q_INVOKABLE void refreshNearbyDevices();
  Q_INVOKABLE void addFiles();
  Q_INVOKABLE void toggleHiddenDevices();
  Q_INVOKABLE void openUploadGuide() const;
  // The filter menu: shows a hidden type again, or hides a shown one (a DeviceType index).
  Q_INVOKABLE void toggleDeviceType(int type);
  Q_INVOKABLE bool isDeviceTypeHidden(int type) const;

 signals:
  void pageChanged();
  void showHiddenDevicesChanged();

 private:
  void derive();
  void refreshTiles();
  std::vector<DeviceTileRow> rowsOf(const std::vector<SendPageDevice>& devices) const;
  const SendSessionState* sessionFor(const Device& device) const;
  const SendPageDevice* deviceOf(const QString& key) const;

  SendTabDependencies dependencies_;
  DeviceTileListModel visible_;
  DeviceTileListModel hidden_;
  std::unique_ptr<SelectedFilesModel> selectedFilesModel_;
  SendPage page_;
  std::size_t previousVisibleCount_ = 0;
  bool showHiddenDevices_ = false;
  FrameThrottle tileSteps_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace pelmora
