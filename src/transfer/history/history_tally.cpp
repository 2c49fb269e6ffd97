/*
 * Counts entries and unread ones by sender, replaying a history's removals and additions rather
 * than walking all of it. add moves its sender to the front, so entries must reach it oldest
 * first. remove can take counts back but cannot tell which older entry is now a sender's newest,
 * so follow then recounts, unless an addition from that sender settles it.
 */
#include "transfer/history/history_tally.h"

#include <algorithm>

namespace pelmora {

HistoryTally::HistoryTally(const HistoryList& history) {
  // Oldest first, so that each sender's newest entry is the last one seen.
  for (std::size_t i = history.size(); i-- > 0;) add(history[i]);
}

void HistoryTally::follow(const std::optional<HistoryListStep>& step, const HistoryList& next) {
  if (!step) {
    *this = HistoryTally(next);
    return;
  }
  std::vector<QString> lostNewest;
  for (const HistoryEntry& entry : step->removed) {
    // remove returns false only for an entry with a fingerprint, so the dereference holds.
    if (!remove(entry)) lostNewest.push_back(*entry.fingerprint);
  }
  for (auto entry = step->added.rbegin(); entry != step->added.rend(); ++entry) {
    add(*entry);
    // The added entry is now this sender's newest: when a sender replaces its own latest file, no
    // recount is needed.
    if (entry->fingerprint) std::erase(lostNewest, *entry->fingerprint);
  }
  if (!lostNewest.empty()) *this = HistoryTally(next);
}

void HistoryTally::add(const HistoryEntry& entry) {
  if (entry.unread) ++unread_;
  if (!entry.fingerprint) {
    ++ownEntries_;
    if (entry.unread) ++ownUnread_;
    return;
  }
  auto found = std::find_if(senders_.begin(), senders_.end(),
                            [&](const HistorySender& s) { return s.fingerprint == *entry.fingerprint; });
  HistorySender sender = found == senders_.end() ? HistorySender{*entry.fingerprint, {}, {}, 0, 0} : *found;
  if (found != senders_.end()) senders_.erase(found);
  sender.newestId = entry.id;
  sender.newestAlias = entry.alias;
  ++sender.entries;
  if (entry.unread) ++sender.unread;
  senders_.insert(senders_.begin(), std::move(sender));
}

bool HistoryTally::remove(const HistoryEntry& entry) {
  if (entry.unread) --unread_;
  if (!entry.fingerprint) {
    --ownEntries_;
    if (entry.unread) --ownUnread_;
    return true;
  }
  const auto found = std::find_if(senders_.begin(), senders_.end(),
                                  [&](const HistorySender& s) { return s.fingerprint == *entry.fingerprint; });
  if (found == senders_.end()) return true;
  if (entry.unread) --found->unread;
  // A sender without entries has no newest one to find, and the others keep their order.
  if (--found->entries == 0) {
    senders_.erase(found);
    return true;
  }
  return found->newestId != entry.id;
}

}  // namespace pelmora
