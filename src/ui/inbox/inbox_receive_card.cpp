/*
 * Builds the values the inbox's progress card shows, in two steps. The first condenses a receive
 * session, its progress record and the favorites into plain counts, sizes and names. The second
 * copies that card and adds the fraction and the texts, which depend on the language and the
 * current time, so they can be made again without the session. With no session, both steps give an
 * empty card.
 */
#include "ui/inbox/inbox_receive_card.h"

#include "ui/common/device_type_glyph.h"
#include "ui/common/display_text.h"
#include "ui/send/tile_progress.h"

namespace pelmora {

InboxReceiveCard InboxReceiveCard::of(const std::optional<ReceiveSessionState>& session,
                                      const TransferProgress* progress, const std::vector<FavoriteDevice>& favorites) {
  if (!session) return {};
  InboxReceiveCard card;
  card.present = true;
  card.sessionId = session->sessionId;
  card.senderName = session->sender.alias;
  // The first favorite with the sender's fingerprint names the card, its edited alias before its
  // own; otherwise the alias sent with the session stays.
  for (const FavoriteDevice& device : favorites) {
    if (device.fingerprint == session->sender.fingerprint) {
      card.senderName = device.editedAlias.value_or(device.alias);
      break;
    }
  }
  card.senderDeviceType = static_cast<int>(session->sender.deviceType);
  // Sizes 10 skipped, 20 finished, 30 sending and 40 failed give fileCount 3, doneCount 2,
  // activeCount 1 and offered 90: a failed file is done too.
  qint64 offered = 0;
  for (const auto& [id, file] : session->files) {
    if (file.status == FileStatus::skipped) continue;
    ++card.fileCount;
    offered += file.file.size;
    if (file.status == FileStatus::finished || file.status == FileStatus::failed) ++card.doneCount;
    if (file.status == FileStatus::sending) {
      // With several files sending, the first one met in the map gives the name.
      if (card.activeCount == 0) card.currentFileName = file.desiredName.value_or(QString());
      ++card.activeCount;
    }
  }
  card.totalBytes = progress ? progress->totalBytes : offered;
  card.transferredBytes = progress ? progress->transferredBytes : 0;
  card.startTime = session->startTime.value_or(0);
  card.senderGlyph = deviceTypeGlyph(session->sender.deviceType);
  return card;
}

InboxReceiveCard InboxReceiveCard::withTexts(const Translations& texts, qint64 nowMs) const {
  if (!present) return *this;
  InboxReceiveCard card = *this;
  TransferProgressData data;
  data.totalBytes = totalBytes;
  data.transferredBytes = transferredBytes;
  data.settledBytes = transferredBytes;
  data.fileCount = fileCount;
  data.doneCount = doneCount;
  data.activeCount = activeCount;
  // A start time of 0 means not started, so the field is left unset rather than passed on as 1970.
  if (startTime > 0) data.startTime = startTime;
  data.currentFileName = currentFileName;
  data.direction = TransferDirection::receive;
  card.fraction = progressFraction(data);
  // The file name comes from the peer.
  card.fileCountText = displayPeerText(pelmora::fileCountText(data, texts));
  card.percentText = pelmora::percentText(data, texts);
  card.remainingText = pelmora::remainingText(data, nowMs, texts);
  card.bytesText = pelmora::bytesText(data, texts);
  return card;
}

}  // namespace pelmora
