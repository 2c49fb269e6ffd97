#include "ui/inbox/inbox_receive_card.h"

namespace pelmora {

InboxReceiveCard InboxReceiveCard::of(const std::optional<ReceiveSessionState>& session,
                                      const TransferProgress* progress, const std::vector<FavoriteDevice>& favourites) {
  if (!session) return {};
  InboxReceiveCard card;
  card.present = true;
  card.sessionId = session->sessionId;
  card.senderName = session->sender.alias;
  for (const FavoriteDevice& device : favourites) {
    if (device.fingerprint == session->sender.fingerprint) {
      card.senderName = device.editedAlias.value_or(device.alias);
      break;
    }
  }
  card.senderDeviceType = static_cast<int>(session->sender.deviceType);
  qint64 offered = 0;
  for (const auto& [id, file] : session->files) {
    if (file.status == FileStatus::skipped) continue;
    ++card.fileCount;
    offered += file.file.size;
    if (file.status == FileStatus::finished || file.status == FileStatus::failed) ++card.doneCount;
    if (file.status == FileStatus::sending) {
      if (card.activeCount == 0) card.currentFileName = file.desiredName.value_or(QString());
      ++card.activeCount;
    }
  }
  card.totalBytes = progress ? progress->totalBytes : offered;
  card.transferredBytes = progress ? progress->transferredBytes : 0;
  card.startTime = session->startTime.value_or(0);
  return card;
}

}  // namespace pelmora
