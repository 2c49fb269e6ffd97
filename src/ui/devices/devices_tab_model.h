#pragma once

#include "core/favorites/favorite_device_edit.h"
#include "core/lifetime_guard.h"
#include "core/models/device.h"
#include "core/models/user_text.h"
#include "core/notifier.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace pelmora {

class FavoritesService;

// What the devices tab works with. The dialogs are the shell's; each is awaited.
struct DevicesTabModelDependencies {
  FavoritesService& favorites;
  // This device as peers see it (discovery's own device).
  Notifier<Device>& ownDevice;
  // The paired-device dialog for a record: the user's edit, or none when dismissed.
  std::function<QCoro::Task<std::optional<FavoriteDeviceEdit>>(FavoriteDevice)> editFavorite;
  // A yes/no question (title, message); true only when confirmed.
  std::function<QCoro::Task<bool>(UserText, UserText)> confirm;
  // The device-name dialog, which restarts the server with the new name.
  std::function<QCoro::Task<>()> editDeviceName;
  // Snack bars for failures met by the user's actions.
  std::function<void(UserNotice)> showNotice;
};

// The devices tab: the header with this device's name and the paired devices in the
// user's order, one row per record, keyed by its id so a row keeps its identity while
// it moves. The page width decides the layout.
class DevicesTabModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the application root over the running services")
  // The running server's alias, "-" while no server runs; shown as peer text.
  Q_PROPERTY(QString headerAlias READ headerAlias NOTIFY headerAliasChanged FINAL)
  Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged FINAL)
  // The window's width decides wide; the page's own width the card style and padding.
  Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY layoutChanged FINAL)
  Q_PROPERTY(qreal pageWidth READ pageWidth WRITE setPageWidth NOTIFY layoutChanged FINAL)
  Q_PROPERTY(bool wide READ wide NOTIFY layoutChanged FINAL)
  Q_PROPERTY(bool cardStyle READ cardStyle NOTIFY layoutChanged FINAL)
  Q_PROPERTY(qreal paddingLeft READ paddingLeft NOTIFY layoutChanged FINAL)
  Q_PROPERTY(qreal paddingRight READ paddingRight NOTIFY layoutChanged FINAL)
  Q_PROPERTY(qreal paddingTop READ paddingTop NOTIFY layoutChanged FINAL)
  Q_PROPERTY(qreal paddingBottom READ paddingBottom NOTIFY layoutChanged FINAL)

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    FingerprintRole,
    NameRole,  // editedAlias, else alias; as peer text
    DeviceTypeRole,  // the DeviceType's name, e.g. "linux"
    IpRole,
    GlyphRole,  // the device type's glyph
  };
  Q_ENUM(Role)

  static constexpr qreal kMinSideInset = 16;
  static constexpr qreal kWidePadding = 16;
  static constexpr qreal kNarrowPadding = 8;

  explicit DevicesTabModel(DevicesTabModelDependencies dependencies, QObject* parent = nullptr);
  ~DevicesTabModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString headerAlias() const;
  bool empty() const { return rows_.empty(); }
  qreal windowWidth() const { return windowWidth_; }
  qreal pageWidth() const { return pageWidth_; }
  void setWindowWidth(qreal width);
  void setPageWidth(qreal width);
  bool wide() const;
  bool cardStyle() const;
  qreal paddingLeft() const;
  qreal paddingRight() const;
  qreal paddingTop() const;
  qreal paddingBottom() const;

  // The row's dialog; its edit is merged onto the record as it is when the dialog ends.
  Q_INVOKABLE void openPairedDevice(int row);
  // Asks first; on yes every record with the row's fingerprint goes.
  Q_INVOKABLE void confirmUnpair(int row);
  Q_INVOKABLE void editDeviceName();
  // A drop of the record with `id`: its row moves to `finalRow` (clamped) at once, then
  // the store follows; nothing when no row has the id any more. A failed write shows
  // the error and the rows return to the stored order.
  Q_INVOKABLE void moveDevice(const QString& id, int finalRow);

  // The awaitable forms of the row actions, for the shell and tests.
  QCoro::Task<> editRow(int row);
  QCoro::Task<> unpairRow(int row);

 signals:
  void headerAliasChanged();
  void emptyChanged();
  void layoutChanged();

 private:
  // Brings the rows to `next` with the fewest signals: removals, moves, insertions,
  // and dataChanged only for rows whose shown fields changed.
  void syncRows(const std::vector<FavoriteDevice>& next);
  std::optional<FavoriteDevice> rowDevice(int row) const;
  void showFailure(const std::exception& error);

  DevicesTabModelDependencies dependencies_;
  std::vector<FavoriteDevice> rows_;
  Device ownDevice_;
  qreal windowWidth_ = 0;
  qreal pageWidth_ = 0;
  Subscription favoritesListener_;
  Subscription ownDeviceListener_;
  LifetimeGuard lifetime_;
};

}  // namespace pelmora
