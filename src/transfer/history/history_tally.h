#pragma once

#include "transfer/history/history_list.h"

#include <optional>
#include <vector>

namespace pelmora {

// One sender of received files as the history holds them.
struct HistorySender {
  QString fingerprint;
  QString newestId;
  std::optional<QString> newestAlias;  // the alias its newest entry came with
  int entries = 0;
  int unread = 0;

  friend bool operator==(const HistorySender&, const HistorySender&) = default;
};

// The history counted by sender: entries and unread ones of each, the senders by their
// newest entry, and the entries without a sender. Kept up by the history's steps, so a
// file more costs the same however long the history is; only a change that is no step
// (marking read, deleting) or the loss of a sender's newest entry counts anew.
class HistoryTally {
 public:
  HistoryTally() = default;
  explicit HistoryTally(const HistoryList& history);

  // The history changed from the version this tally counted to `next`.
  void follow(const std::optional<HistoryListStep>& step, const HistoryList& next);

  // Newest sender first.
  const std::vector<HistorySender>& senders() const { return senders_; }
  int entriesWithoutSender() const { return ownEntries_; }
  int unreadWithoutSender() const { return ownUnread_; }
  int unread() const { return unread_; }

  friend bool operator==(const HistoryTally&, const HistoryTally&) = default;

 private:
  void add(const HistoryEntry& entry);
  // False when the sender's newest entry went: the order is then to be found anew.
  bool remove(const HistoryEntry& entry);

  std::vector<HistorySender> senders_;
  int ownEntries_ = 0;
  int ownUnread_ = 0;
  int unread_ = 0;
};

}  // namespace pelmora
