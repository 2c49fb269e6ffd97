#pragma once

#include "core/favorites/favorite_device_edit.h"
#include "core/lifetime_guard.h"
#include "core/models/user_text.h"
#include "core/notifier.h"
#include "transfer/pairing/pending_pairing_slot.h"
#include "transfer/server/server_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace pelmora {

class FavoritesService;
class PairingRequestHandler;

// What the pairing request page works with; each reference must outlive the page.
struct PairingRequestModelDependencies {
  FavoritesService& favorites;
  // Where the page's answer goes.
  PairingRequestHandler& pairing;
  // The running server: its stop ends the request.
  Notifier<std::optional<ServerState>>& server;
  // The paired-device dialog for the pending record: an edit, or none when dismissed.
  std::function<QCoro::Task<std::optional<FavoriteDeviceEdit>>(FavoriteDevice)> editFavorite;
  std::function<void(UserNotice)> showNotice;
};

// The pairing request page for one request: shows who asks, lets the user adjust the
// record, and answers exactly once, through the pairing handler, naming the request it
// was opened for (never a later request's). Approve stores the record first; a store that
// fails keeps the page open with the error, so the user can still decline. Every other
// way off the page answers no. A request that ends without the user closes the page.
class PairingRequestModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the shell for the pending pairing request")
  // editedAlias, else alias; as peer text.
  Q_PROPERTY(QString name READ name NOTIFY pendingChanged FINAL)
  Q_PROPERTY(QString ip READ ip NOTIFY pendingChanged FINAL)
  Q_PROPERTY(QString deviceType READ deviceType NOTIFY pendingChanged FINAL)
  Q_PROPERTY(QString glyph READ glyph NOTIFY pendingChanged FINAL)
  // The page's height below which it uses the compact sizes.
  Q_PROPERTY(qreal availableHeight READ availableHeight WRITE setAvailableHeight NOTIFY compactChanged FINAL)
  Q_PROPERTY(bool compact READ compact NOTIFY compactChanged FINAL)

 public:
  static constexpr qreal kToolbarHeight = 56;
  static constexpr qreal kCompactBelow = 550;

  PairingRequestModel(PairingRequestModelDependencies dependencies, PendingPairing request, FavoriteDevice pending,
                      QObject* parent = nullptr);
  ~PairingRequestModel() override;

  QString name() const;
  QString ip() const { return pending_.ip; }
  QString deviceType() const;
  QString glyph() const;
  qreal availableHeight() const { return availableHeight_; }
  void setAvailableHeight(qreal height);
  bool compact() const { return availableHeight_ - kToolbarHeight < kCompactBelow; }

  const FavoriteDevice& pending() const { return pending_; }

  Q_INVOKABLE void approve();
  Q_INVOKABLE void decline();
  // Any pop of the page (back button, key, gesture): no, unless answered already.
  Q_INVOKABLE void popped();
  Q_INVOKABLE void openDeviceSettings();
  QCoro::Task<> editPending();

  // Completes once the page should be gone (answered, or its request ended).
  QCoro::Task<> closed();

 signals:
  void pendingChanged();
  void compactChanged();
  // The page closes now.
  void closeRequested();

 private:
  void answer(bool approved);
  void finish();
  void endWithoutUser();

  PairingRequestModelDependencies dependencies_;
  PendingPairing request_;
  FavoriteDevice pending_;
  std::shared_ptr<HttpsServer> server_;
  qreal availableHeight_ = 0;
  bool finished_ = false;
  Subscription serverListener_;
  QMetaObject::Connection channelConnection_;
  LifetimeGuard lifetime_;
};

}  // namespace pelmora
