/*
 * Drives one pairing request from display to a single answer. The user can end it by approving,
 * declining or leaving; the server or the request's channel can end it from outside. These ways
 * out meet in `finish`, whose flag lets the close signal go out once, while `answer` asks the
 * handler whether the request is still pending before it replies. Edits to the record stay in the
 * page until approval stores them.
 */
#include "ui/devices/pairing_request_model.h"

#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/models/json_codec.h"
#include "transfer/pairing/pairing_request_handler.h"
#include "ui/common/device_type_glyph.h"
#include "ui/common/display_text.h"

#include <qcoro/qcorosignal.h>

namespace pelmora {

namespace {
const Logger log("PairingRequestPage");
}

PairingRequestModel::PairingRequestModel(PairingRequestModelDependencies dependencies, PendingPairing request,
                                         FavoriteDevice pending, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), request_(std::move(request)), pending_(std::move(pending)) {
  // Remembers the server the page was opened under. A restart brings another server object, which
  // ends the request just as a stop does; holding the pointer also keeps a new server from reusing
  // the old one's address.
  if (const auto& server = dependencies_.server.state()) server_ = server->httpServer;
  serverListener_ = dependencies_.server.listen([this](const auto&, const std::optional<ServerState>& next) {
    if (!next || next->httpServer != server_) endWithoutUser();
  });
  if (const auto& channel = request_.channel) {
    channelConnection_ = connect(channel.get(), &PairResponseChannel::changed, this, [this] {
      if (request_.channel->isClosed()) endWithoutUser();
    });
  }
}

PairingRequestModel::~PairingRequestModel() {
  // Both sources are cut off before the last answer, so a change it causes cannot call back into a
  // page being destroyed.
  serverListener_.reset();
  disconnect(channelConnection_);
  // A page destroyed without an answer counts as a pop.
  answer(false);
}

QString PairingRequestModel::name() const { return displayPeerText(pending_.editedAlias.value_or(pending_.alias)); }

QString PairingRequestModel::deviceType() const { return enumName(pending_.deviceType); }

QString PairingRequestModel::glyph() const { return deviceTypeGlyph(pending_.deviceType); }

void PairingRequestModel::setAvailableHeight(qreal height) {
  if (height == availableHeight_) return;
  availableHeight_ = height;
  // Sent for any new height, as the height property shares this signal. A height of 600 leaves 544
  // after the toolbar and is compact; 606 leaves exactly 550 and is not.
  emit compactChanged();
}

void PairingRequestModel::answer(bool approved) {
  PairingRequestHandler& pairing = dependencies_.pairing;
  if (!pairing.isPending(request_)) return;
  // Disconnected before answering, so a channel that closes on the answer is not taken for a
  // request that ended without the user.
  disconnect(channelConnection_);
  try {
    pairing.answerPairingRequest(request_, approved);
  } catch (const std::exception& error) {
    // The server stopped meanwhile: the request ends with it, unanswered.
    log.warning(QStringLiteral("Answering the pairing request failed"), QString::fromUtf8(error.what()));
  }
}

void PairingRequestModel::finish() {
  if (finished_) return;
  // Set before the signal, so a handler that calls `popped` from within it does not send the
  // signal again.
  finished_ = true;
  emit closeRequested();
}

void PairingRequestModel::endWithoutUser() {
  if (finished_) return;
  disconnect(channelConnection_);
  if (dependencies_.showNotice) {
    dependencies_.showNotice(UserNotice{
        .text = UserText::fromKey(QStringLiteral("pairingRequestEnded"),
                                  {{QStringLiteral("name"), pending_.editedAlias.value_or(pending_.alias)}})});
  }
  finish();
}

void PairingRequestModel::approve() {
  if (finished_) return;
  // The request may be gone before its end has reached this page; nothing is stored then.
  if (!dependencies_.pairing.isPending(request_)) {
    endWithoutUser();
    return;
  }
  // Stored and answered in one turn of the event loop: nothing can end the request between.
  try {
    // Storing comes before the yes, so the peer is not accepted without a record here. On a
    // failure the request is still unanswered and `finished_` still false, which leaves both
    // approve and decline usable.
    dependencies_.favorites.addFavorite(pending_);
  } catch (const std::exception& error) {
    const QString text = QString::fromUtf8(error.what());
    log.warning(QStringLiteral("Storing the paired device failed"), text);
    if (dependencies_.showNotice) {
      dependencies_.showNotice(UserNotice{.kind = UserNotice::Kind::error, .text = UserText::plainText(text)});
    }
    return;
  }
  answer(true);
  // Closing may destroy the page: the notice is sent through a copy.
  const auto showNotice = dependencies_.showNotice;
  const QString name = pending_.editedAlias.value_or(pending_.alias);
  finish();
  if (showNotice) {
    showNotice(UserNotice{.text = UserText::fromKey(QStringLiteral("pairedWith"), {{QStringLiteral("name"), name}})});
  }
}

void PairingRequestModel::decline() {
  answer(false);
  finish();
}

void PairingRequestModel::popped() {
  answer(false);
  finish();
}

void PairingRequestModel::openDeviceSettings() { editPending(); }

QCoro::Task<> PairingRequestModel::editPending() {
  if (finished_ || !dependencies_.editFavorite) co_return;
  const LifetimeGuard::Watch watch = lifetime_.watch();
  const auto editFavorite = dependencies_.editFavorite;  // outlives the page while the dialog is open
  const std::optional<FavoriteDeviceEdit> edit = co_await editFavorite(pending_);
  // The page may be destroyed while the dialog is open, so the watch is tested first, before any
  // member is read. An edit that arrives after the page has finished is dropped.
  if (!watch || !edit || finished_) co_return;
  pending_ = withEdit(pending_, *edit);
  emit pendingChanged();
}

QCoro::Task<> PairingRequestModel::closed() {
  // The close signal is sent only once, so waiting for it after the page has finished would never
  // complete.
  if (finished_) co_return;
  co_await qCoro(this, &PairingRequestModel::closeRequested);
}

}  // namespace pelmora
