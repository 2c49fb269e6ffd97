#pragma once

// The send tab's model over real settings and paired devices in a temporary store,
// with three selected files, a nearby device and a running upload to it; its actions
// do nothing.

#include "core/favorites/favorites_service.h"
#include "core/settings/settings_service.h"
#include "store_fixture.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "ui/send/send_tab_model.h"

#include <memory>

namespace pelmora::test {

class SendTabFixture {
 public:
  SendTabFixture() {
    const auto file = [](const char* name, FileType type, qint64 size, const char* path) {
      CrossFile entry;
      entry.name = QString::fromUtf8(name);
      entry.fileType = type;
      entry.size = size;
      entry.path = QString::fromUtf8(path);
      return entry;
    };
    const CrossFile text = file("notes <b>x</b>.txt", FileType::text, 1'310'720, "/home/ada/notes.txt");
    // Not an image: the fixture has no file on disk to decode.
    const CrossFile photo = file("photo.jpeg", FileType::other, 2560, "/home/ada/photo.jpeg");
    const CrossFile archive = file("archive.tar.gz", FileType::other, 1023, "/home/ada/archive.tar.gz");
    files.setState({text, photo, archive});
    NearbyDevicesState state;
    state.scanningNow = true;
    const Device peer{QStringLiteral("192.168.1.20"), 41284, QStringLiteral("fp-ada"), QStringLiteral("Ada <b>x</b>"),
                      QStringLiteral("Pixel 8"), DeviceType::android};
    state.devices.insert(peer.ip, peer);
    nearby.setState(state);
    model = std::make_unique<SendTabModel>(SendTabDependencies{
        .selectedFiles = files,
        .nearbyDevices = nearby,
        .favorites = favorites,
        .settings = settings,
        .sessions = sessions,
        .progress = progress,
        .startSend = {},
        .cancelSend = {},
        .askCancelSession = {},
        .refreshNearbyDevices = {},
        .pickFiles = {},
        .openFile = {},
    });
  }

  StoreFixture store;
  std::shared_ptr<PersistenceService> persistence = store.open();
  SettingsService settings{*persistence};
  FavoritesService favorites{*persistence};
  struct Files : SelectedFilesNotifier {
    using SelectedFilesNotifier::setState;
  } files;
  WritableNotifier<NearbyDevicesState> nearby;
  WritableNotifier<SendSessionMap> sessions;
  TransferProgressNotifier progress;
  std::unique_ptr<SendTabModel> model;
};

}  // namespace pelmora::test
