#pragma once

#include "core/models/transfer_direction.h"
#include "transfer/history/transfer_progress.h"
#include "transfer/send/send_session_state.h"
#include "transfer/send/upload_profile.h"

#include <QString>

#include <optional>

namespace pelmora {

class Translations;

// The numbers a device card shows while a transfer runs; built anew on every change.
struct TransferProgressData {
  qint64 totalBytes = 0;
  qint64 transferredBytes = 0;
  // What the time estimate counts: bytes of files being sent still sitting in send
  // buffers are left out, so the estimate does not run ahead of the peer.
  qint64 settledBytes = 0;
  int fileCount = 0;
  int doneCount = 0;    // finished or failed
  int activeCount = 0;  // sending
  std::optional<qint64> startTime;  // ms since the epoch
  QString currentFileName;
  TransferDirection direction = TransferDirection::upload;

  friend bool operator==(const TransferProgressData&, const TransferProgressData&) = default;
};

// Bytes of a file being sent that may still be in flight, by the peer's upload profile.
qint64 inFlightAllowance(const UploadProfile& profile, qint64 fileSize);

// The card's numbers for an upload session, none while no file has been accepted yet.
// `progress` is the session's progress record, when there is one.
std::optional<TransferProgressData> buildTileProgress(const SendSessionState& session,
                                                      const TransferProgress* progress,
                                                      const UploadProfile& profile);

// 0..1: transferred over total, 0 for an empty total.
double progressFraction(const TransferProgressData& data);

// The first line: the lone file's name, or "file i of n" in the transfer's direction.
QString fileCountText(const TransferProgressData& data, const Translations& texts);
// "~n s/m/h remaining" from the rate so far; empty during the first 3 s, without a start
// time or without any bytes moved yet.
QString remainingText(const TransferProgressData& data, qint64 nowMs, const Translations& texts);
QString percentText(const TransferProgressData& data, const Translations& texts);
// "<transferred> of <total>" in file sizes; empty without counted files.
QString bytesText(const TransferProgressData& data, const Translations& texts);

}  // namespace pelmora
