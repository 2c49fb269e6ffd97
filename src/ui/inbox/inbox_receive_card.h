#pragma once

#include "core/models/favorite_device.h"
#include "transfer/history/transfer_progress.h"
#include "transfer/receive/receive_session_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

class Translations;

// What the inbox's progress card shows of the running receive session.
struct InboxReceiveCard {
  Q_GADGET
  QML_VALUE_TYPE(inboxReceiveCard)
  Q_PROPERTY(bool present MEMBER present)
  Q_PROPERTY(QString sessionId MEMBER sessionId)
  Q_PROPERTY(QString senderName MEMBER senderName)
  Q_PROPERTY(int senderDeviceType MEMBER senderDeviceType)
  Q_PROPERTY(int fileCount MEMBER fileCount)
  Q_PROPERTY(int doneCount MEMBER doneCount)
  Q_PROPERTY(int activeCount MEMBER activeCount)
  Q_PROPERTY(QString currentFileName MEMBER currentFileName)
  Q_PROPERTY(qint64 totalBytes MEMBER totalBytes)
  Q_PROPERTY(qint64 transferredBytes MEMBER transferredBytes)
  Q_PROPERTY(qint64 startTime MEMBER startTime)
  Q_PROPERTY(QString senderGlyph MEMBER senderGlyph)
  Q_PROPERTY(double fraction MEMBER fraction)
  Q_PROPERTY(QString fileCountText MEMBER fileCountText)
  Q_PROPERTY(QString percentText MEMBER percentText)
  Q_PROPERTY(QString remainingText MEMBER remainingText)
  Q_PROPERTY(QString bytesText MEMBER bytesText)

 public:
  bool present = false;
  QString sessionId;
  QString senderName;
  int senderDeviceType = 0;
  int fileCount = 0;
  int doneCount = 0;
  int activeCount = 0;
  QString currentFileName;
  qint64 totalBytes = 0;
  qint64 transferredBytes = 0;
  qint64 startTime = 0;  // ms since the epoch; 0 before the first upload
  // What the progress view shows, in the current language.
  QString senderGlyph;
  double fraction = 0;
  QString fileCountText;
  QString percentText;
  QString remainingText;
  QString bytesText;

  // Skipped files do not count; without a progress record the offered sizes do.
  static InboxReceiveCard of(const std::optional<ReceiveSessionState>& session, const TransferProgress* progress,
                             const std::vector<FavoriteDevice>& favorites);
  // The card with its texts for the moment `nowMs`.
  InboxReceiveCard withTexts(const Translations& texts, qint64 nowMs) const;

  friend bool operator==(const InboxReceiveCard&, const InboxReceiveCard&) = default;
};

}  // namespace pelmora
