#pragma once

#include "core/lifetime_guard.h"
#include "core/notifier.h"
#include "transfer/history/history_entry.h"
#include "transfer/history/history_list.h"
#include "transfer/receive/disk_sync.h"

#include <QMetaObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdint>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace pelmora {

class AppContainer;
class PersistenceService;

using HistoryEntryTest = std::function<bool(const HistoryEntry&)>;

// The receive history behind the inbox, newest first, stored under "files". Additions
// are written one second after the last of a burst, or when a session ends, across
// turns of the event loop (tens of thousands of entries make the file megabytes);
// marking, removing and flush write at once. Every change of the list runs to its end
// before the next begins (one event loop, no waits inside), so changes never interleave;
// a write in slices that another write overtakes is dropped, the newer one holding all
// it held. Pending additions are written when the program quits or the notifier goes
// away, so no received file is missing from the inbox.
class ReceiveHistoryNotifier : public Notifier<HistoryList> {
 public:
  static constexpr std::chrono::milliseconds saveDelay{1000};

  static std::unique_ptr<ReceiveHistoryNotifier> create(AppContainer& container);

  explicit ReceiveHistoryNotifier(PersistenceService& persistence);
  ~ReceiveHistoryNotifier() override;

  void addEntry(const ReceivedFileRecord& record);
  // New entries go to the front; an older entry with the same file name goes away.
  void addEntries(const std::vector<ReceivedFileRecord>& records);
  // Clears `unread` of every matching entry and writes the list (also when none matched).
  void markRead(const HistoryEntryTest& test);
  // Removes the entry and deletes its file; yields its file name, nothing when no entry
  // has the id (then nothing is written).
  std::optional<QString> removeEntry(const QString& id);
  // Removes every matching entry and deletes their files; yields their file names.
  QStringList removeWhere(const HistoryEntryTest& test);
  // Writes pending changes now. Throws when the store could not be written; the changes
  // then stay pending.
  void flush();
  // Writes pending changes across turns of the event loop; the changes stay pending
  // until the new file replaced the old one. A failure goes to `onFailure` (else to the
  // log), never raised. Started while one runs, it leaves the rest to that one.
  QCoro::Task<> flushInSlices(std::function<void(const QString& error)> onFailure = {});

  bool isDirty() const { return dirty_; }
  // Where an entry's file lies: the inbox joined with its name, or the name itself when
  // it is a whole path.
  QString historyEntryPath(const HistoryEntry& entry) const;

 private:
  void schedulePersist();
  void saveNow(const HistoryList& entries);
  void write(const HistoryList& entries);
  QCoro::Task<bool> writeInSlices(HistoryList entries);
  void deleteFile(const QString& fileName) const;

  PersistenceService& persistence_;
  QTimer saveTimer_;
  QMetaObject::Connection quitConnection_;
  bool dirty_ = false;
  // Counts the additions, so that a write in slices knows whether one came meanwhile.
  std::uint64_t additions_ = 0;
  // Counts the writes at once, which a write in slices begun before one must not undo.
  std::uint64_t writes_ = 0;
  bool writingInSlices_ = false;
  DiskSync diskSync_;
  LifetimeGuard guard_;
};

}  // namespace pelmora
