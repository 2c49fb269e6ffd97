#pragma once

#include "core/index_iterator.h"
#include "transfer/history/history_entry.h"
#include "core/persistent_vector.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pelmora {

// What turned an earlier version of a history into a later one when only additions and
// replacements came between: the entries that went and those that came, newest first.
struct HistoryListStep {
  std::vector<HistoryEntry> removed;
  std::vector<HistoryEntry> added;
};

// The receive history, newest first. Held oldest first underneath so that an addition
// appends: each received file then costs a few shared nodes, not a copy of the whole
// history, which grows by one entry a file and is kept across sessions. An entry that a
// newer one of the same name replaces is only marked gone; the marks are swept out
// together once they are many, so a replacement does not copy the whole list either.
class HistoryList {
 public:
  using const_iterator = IndexIterator<HistoryList, HistoryEntry>;

  HistoryList() = default;
  // `entries` newest first, as stored.
  explicit HistoryList(std::vector<HistoryEntry> entries) {
    if (entries.empty()) return;
    lineage_ = std::make_shared<const char>(0);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) slots_.push_back(std::move(*entry));
    // The names of a stored history are indexed when a name is first looked up: a start
    // over a long history shows it without that work.
    names_ = std::make_shared<NameIndex>();
    names_->unindexed = slots_.size();
  }

  std::size_t size() const { return slots_.size() - goneCount(); }
  bool empty() const { return size() == 0; }
  const HistoryEntry& operator[](std::size_t index) const { return slots_[slotOf(size() - 1 - index)]; }
  const HistoryEntry& front() const { return (*this)[0]; }
  const HistoryEntry& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  bool holdsName(const QString& fileName) const {
    bool held = false;
    forEachSlotNamed(fileName, [&](std::size_t) { held = true; });
    return held;
  }
  // Puts the entry in front of all others.
  void prepend(HistoryEntry entry) { append(std::move(entry)); }
  // Takes out every entry with this file name.
  void removeName(const QString& fileName) {
    std::vector<std::size_t> named;
    forEachSlotNamed(fileName, [&](std::size_t slot) { named.push_back(slot); });
    markGone(named);
  }
  // Takes out `count` entries from `index` on (newest first).
  void removeAt(std::size_t index, std::size_t count = 1) {
    std::vector<std::size_t> positions;
    positions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) positions.push_back(slotOf(size() - 1 - index - i));
    markGone(positions);
  }
  // Where this entry (same id and name) stands, newest first; found through its name.
  std::optional<std::size_t> indexOf(const HistoryEntry& entry) const {
    std::optional<std::size_t> found;
    forEachSlotNamed(entry.fileName, [&](std::size_t slot) {
      if (!found && slots_[slot].id == entry.id) found = size() - 1 - liveIndexOf(slot);
    });
    return found;
  }
  // How this list came from `earlier` by additions and replacements, found without
  // walking the entries both hold; none when it came another way (a list built anew
  // by marking read or removing, or a sweep).
  std::optional<HistoryListStep> stepFrom(const HistoryList& earlier) const {
    if (!comesByStepFrom(earlier)) return std::nullopt;
    const std::size_t base = earlier.slots_.size();
    HistoryListStep step;
    std::size_t at = 0;
    for (std::size_t i = 0; i < goneCount(); ++i) {
      const std::size_t slot = (*gone_)[i];
      if (at < earlier.goneCount() && (*earlier.gone_)[at] == slot) {
        ++at;
      } else if (slot < base) {
        step.removed.push_back(earlier.slots_[slot]);
      }
    }
    for (std::size_t slot = slots_.size(); slot-- > base;) {
      if (!isGone(slot)) step.added.push_back(slots_[slot]);
    }
    return step;
  }
  // Whether stepFrom finds a step, without copying its entries: asked on every arrival.
  bool comesByStepFrom(const HistoryList& earlier) const {
    const std::size_t base = earlier.slots_.size();
    if (base > 0 && (lineage_ != earlier.lineage_ || slots_.size() < base || !(slots_[base - 1] == earlier.slots_[base - 1]))) {
      return false;
    }
    // Marks only ever grow along one lineage: every earlier mark must still be here.
    std::size_t at = 0;
    for (std::size_t i = 0; i < goneCount() && at < earlier.goneCount(); ++i) {
      if ((*earlier.gone_)[at] == (*gone_)[i]) ++at;
    }
    return at == earlier.goneCount();
  }
  std::vector<HistoryEntry> toVector() const { return std::vector<HistoryEntry>(begin(), end()); }
  // For readers that want a plain list (a copy, newest first).
  operator std::vector<HistoryEntry>() const { return toVector(); }  // NOLINT(google-explicit-constructor)

  friend bool operator==(const HistoryList& a, const HistoryList& b) {
    if (a.size() != b.size()) return false;
    if (a.slots_ == b.slots_ && a.goneCount() == b.goneCount() && (a.gone_ == b.gone_ || *a.gone_ == *b.gone_)) {
      return true;
    }
    // Newest first: two versions of one history usually differ in their first entry.
    return std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  // Marks are swept once they are more than this many and this share of the slots: a
  // sweep copies the list, a mark copies only the marks.
  static constexpr std::size_t minGoneBeforeSweep = 256;
  static constexpr std::size_t sweepFraction = 16;

  void append(HistoryEntry entry) {
    if (!lineage_) lineage_ = std::make_shared<const char>(0);
    if (!names_) names_ = std::make_shared<NameIndex>();
    names_->positions.insert(entry.fileName, slots_.size());
    slots_.push_back(std::move(entry));
  }

  std::size_t goneCount() const { return gone_ ? gone_->size() : 0; }

  void markGone(const std::vector<std::size_t>& positions) {
    if (positions.empty()) return;
    auto gone = std::make_shared<std::vector<std::size_t>>();
    gone->reserve(goneCount() + positions.size());
    if (gone_) *gone = *gone_;
    for (const std::size_t slot : positions) gone->insert(std::upper_bound(gone->begin(), gone->end(), slot), slot);
    gone_ = std::move(gone);
    if (goneCount() > std::max(minGoneBeforeSweep, slots_.size() / sweepFraction)) sweep();
  }

  // The position among entries not gone (oldest first) of a slot that is not gone.
  std::size_t liveIndexOf(std::size_t slot) const {
    if (!gone_) return slot;
    return slot - std::size_t(std::lower_bound(gone_->begin(), gone_->end(), slot) - gone_->begin());
  }
  bool isGone(std::size_t slot) const { return gone_ && std::binary_search(gone_->begin(), gone_->end(), slot); }

  // The slot of the entry at `live` (oldest first, counting only entries not gone):
  // before the m-th mark (sorted) lie mark - m entries.
  std::size_t slotOf(std::size_t live) const {
    if (!gone_) return live;
    std::size_t low = 0;
    std::size_t high = gone_->size();
    while (low < high) {
      const std::size_t middle = (low + high) / 2;
      if ((*gone_)[middle] - middle <= live) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return live + low;
  }

  // Each live slot of the name once: copies that appended the same entries at the same
  // positions recorded them twice in the shared index.
  template <class Visit>
  void forEachSlotNamed(const QString& fileName, Visit visit) const {
    if (!names_) return;
    if (names_->unindexed > 0) {
      // Every copy sharing the index holds these first slots alike: they came with the list.
      names_->positions.reserve(qsizetype(slots_.size()));
      for (std::size_t slot = 0; slot < names_->unindexed; ++slot) names_->positions.insert(slots_[slot].fileName, slot);
      names_->unindexed = 0;
    }
    std::vector<std::size_t> positions;
    for (auto [at, end] = std::as_const(names_->positions).equal_range(fileName); at != end; ++at) {
      if (*at < slots_.size() && slots_[*at].fileName == fileName && !isGone(*at)) positions.push_back(*at);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (const std::size_t slot : positions) visit(slot);
  }

  void sweep() {
    std::vector<HistoryEntry> kept;
    kept.reserve(size());
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
      if (!isGone(slot)) kept.push_back(slots_[slot]);
    }
    *this = HistoryList();
    for (HistoryEntry& entry : kept) append(std::move(entry));
  }

  PersistentVector<HistoryEntry> slots_;
  // Slots of entries taken out, sorted; null when none is.
  std::shared_ptr<const std::vector<std::size_t>> gone_;
  // Which versions stem from one another: copies share it, a list built anew or swept
  // gets its own.
  std::shared_ptr<const char> lineage_;
  // Where each name was appended. Shared by all copies and only ever growing: a copy
  // that appended other entries at the same positions leaves entries that the name
  // check skips. The first `unindexed` slots, those the list was built with, are added
  // at the first lookup.
  struct NameIndex {
    QMultiHash<QString, std::size_t> positions;
    std::size_t unindexed = 0;
  };
  std::shared_ptr<NameIndex> names_;
};

}  // namespace pelmora
