#pragma once

#include <QCoro/QCoroTask>

#include <QStringList>

#include <optional>

namespace pelmora {

// The questions the inbox asks its user; the views answer them.
class InboxPrompts {
 public:
  virtual ~InboxPrompts() = default;

  // The names that would be replaced: true overwrites, false saves under numbered names,
  // none stops.
  virtual QCoro::Task<std::optional<bool>> askOverwrite(const QStringList& names) = 0;
  virtual QCoro::Task<bool> confirmDeleteSelected(int count) = 0;
  // The receive card's cancel question, titled with the sender's name; it goes away
  // unanswered when the session with `sessionId` is no longer the current one.
  virtual QCoro::Task<bool> confirmCancelReceive(const QString& senderName, const QString& sessionId) = 0;
};

}  // namespace pelmora
