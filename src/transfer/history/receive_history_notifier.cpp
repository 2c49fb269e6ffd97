#include "transfer/history/receive_history_notifier.h"

#include "core/container/app_container.h"
#include "core/logging/logger.h"
#include "core/persistence/persistence_service.h"
#include "core/timing/time_slice.h"
#include "transfer/history/random_id.h"
#include "transfer/history/stored_history_decoder.h"
#include "transfer/history/stored_history_encoder.h"
#include "transfer/receive/inbox_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace pelmora {

namespace {

const Logger log("ReceiveHistory");

HistoryEntry toHistoryEntry(const ReceivedFileRecord& record) {
  return HistoryEntry{newRandomId(),      record.fileName,    record.fileType, record.fileSize,
                      QDateTime::currentDateTimeUtc(), record.fingerprint, record.alias,    true};
}

HistoryList storedHistory(PersistenceService& persistence) {
  StoredHistoryDecoder decoder;
  std::vector<HistoryEntry> entries = persistence.readRecordList<HistoryEntry>(
      prefkeys::files, [&decoder](std::string_view text) { return decoder.decode(text); });
  return HistoryList(std::move(entries));
}

}  // namespace

std::unique_ptr<ReceiveHistoryNotifier> ReceiveHistoryNotifier::create(AppContainer& container) {
  return std::make_unique<ReceiveHistoryNotifier>(container.persistence());
}

ReceiveHistoryNotifier::ReceiveHistoryNotifier(PersistenceService& persistence)
    : Notifier(storedHistory(persistence)), persistence_(persistence) {
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(saveDelay);
  saveTimer_.callOnTimeout([this] { flushInSlices(); });
  if (QCoreApplication* app = QCoreApplication::instance()) {
    quitConnection_ = QObject::connect(app, &QCoreApplication::aboutToQuit, [this] {
      try {
        flush();
      } catch (const std::exception& error) {
        log.warning(QStringLiteral("Could not save receive history"), QString::fromUtf8(error.what()));
      }
    });
  }
}

ReceiveHistoryNotifier::~ReceiveHistoryNotifier() {
  QObject::disconnect(quitConnection_);
  try {
    flush();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Could not save receive history"), QString::fromUtf8(error.what()));
  }
}

void ReceiveHistoryNotifier::addEntry(const ReceivedFileRecord& record) { addEntries({record}); }

void ReceiveHistoryNotifier::addEntries(const std::vector<ReceivedFileRecord>& records) {
  if (records.empty()) return;
  // A newer upload under the same name replaced the file, so its old entry goes.
  HistoryList next = state();
  for (const ReceivedFileRecord& record : records) next.removeName(record.fileName);
  for (auto record = records.rbegin(); record != records.rend(); ++record) next.prepend(toHistoryEntry(*record));
  setState(std::move(next));
  dirty_ = true;
  ++additions_;
  schedulePersist();
}

void ReceiveHistoryNotifier::markRead(const HistoryEntryTest& test) {
  std::vector<HistoryEntry> marked = state().toVector();
  for (HistoryEntry& entry : marked) {
    if (test(entry)) entry.unread = false;
  }
  const HistoryList next(std::move(marked));
  setState(next);
  saveNow(next);
}

std::optional<QString> ReceiveHistoryNotifier::removeEntry(const QString& id) {
  const auto found = std::find_if(state().begin(), state().end(), [&](const HistoryEntry& e) { return e.id == id; });
  if (found == state().end()) return std::nullopt;
  const QString fileName = found->fileName;
  std::vector<HistoryEntry> rest;
  bool removed = false;
  for (const HistoryEntry& entry : state()) {
    if (!removed && entry.id == id) {
      removed = true;
    } else {
      rest.push_back(entry);
    }
  }
  const HistoryList next(std::move(rest));
  setState(next);
  saveNow(next);
  deleteFile(fileName);
  return fileName;
}

QStringList ReceiveHistoryNotifier::removeWhere(const HistoryEntryTest& test) {
  QStringList names;
  std::vector<HistoryEntry> rest;
  for (const HistoryEntry& entry : state()) {
    if (test(entry)) {
      names << entry.fileName;
    } else {
      rest.push_back(entry);
    }
  }
  const HistoryList next(std::move(rest));
  setState(next);
  saveNow(next);
  for (const QString& name : names) deleteFile(name);
  return names;
}

void ReceiveHistoryNotifier::flush() {
  if (!dirty_) return;
  saveTimer_.stop();
  write(state());
  dirty_ = false;
}

QCoro::Task<> ReceiveHistoryNotifier::flushInSlices(std::function<void(const QString& error)> onFailure) {
  if (!dirty_ || writingInSlices_) co_return;
  const LifetimeGuard::Watch alive = guard_.watch();
  writingInSlices_ = true;
  try {
    // Overtaken by another write of the store, the list is written again unless that
    // write was the history's own; once more overtaken, it is written at once.
    for (int attempt = 0; dirty_; ++attempt) {
      if (attempt == 2) {
        flush();
        break;
      }
      const std::uint64_t additionsAtStart = additions_;
      const bool written = co_await writeInSlices(state());
      if (!alive) co_return;
      if (written) {
        // Additions made meanwhile are the save timer's.
        if (additions_ == additionsAtStart) {
          saveTimer_.stop();
          dirty_ = false;
        }
        break;
      }
    }
  } catch (const std::exception& error) {
    if (!alive) co_return;
    if (onFailure) {
      onFailure(QString::fromUtf8(error.what()));
    } else {
      log.warning(QStringLiteral("Could not save receive history"), QString::fromUtf8(error.what()));
    }
  }
  writingInSlices_ = false;
}

QString ReceiveHistoryNotifier::historyEntryPath(const HistoryEntry& entry) const {
  if (QDir::isAbsolutePath(entry.fileName)) return entry.fileName;
  return persistence_.defaultDestination() + QLatin1Char('/') + entry.fileName;
}

void ReceiveHistoryNotifier::schedulePersist() { saveTimer_.start(); }

void ReceiveHistoryNotifier::saveNow(const HistoryList& entries) {
  saveTimer_.stop();
  // Set first: a failed write leaves the change pending for the next flush.
  dirty_ = true;
  write(entries);
  dirty_ = false;
}

void ReceiveHistoryNotifier::write(const HistoryList& entries) {
  // Each entry's text goes straight into the list's JSON: a list of their texts beside
  // it would count twice towards the process's peak.
  JsonTextList::Builder list(entries.size());
  std::string text;
  for (const HistoryEntry& entry : entries) {
    text.clear();
    appendStoredHistoryText(entry, text);
    list.add(text);
  }
  persistence_.writeTextList(prefkeys::files, std::move(list).finish());
  ++writes_;
}

QCoro::Task<bool> ReceiveHistoryNotifier::writeInSlices(HistoryList entries) {
  // `entries` is this function's own: the list shares its nodes, so the copy is cheap
  // and changes meanwhile do not reach it.
  const LifetimeGuard::Watch alive = guard_.watch();
  const std::uint64_t writesAtStart = writes_;
  JsonTextList::Builder list(entries.size());
  std::string text;
  TimeSlice slice;
  // Not on the turn that asked: that one (a session's end) has its own work to do.
  co_await slice.giveWay();
  if (!alive) co_return false;
  for (const HistoryEntry& entry : entries) {
    text.clear();
    appendStoredHistoryText(entry, text);
    list.add(text);
    if (slice.spent()) {
      co_await slice.giveWay();
      if (!alive) co_return false;
    }
  }
  // Written at once meanwhile (a marking, a removal), the history on disk is newer than
  // `entries`; the store itself tells of writes from here on.
  if (writes_ != writesAtStart) co_return false;
  co_return co_await persistence_.writeTextListInSlices(prefkeys::files, std::move(list).finish(),
                                                        [this](int fd) { return diskSync_.sync(fd); });
}

void ReceiveHistoryNotifier::deleteFile(const QString& fileName) const {
  // The entry is gone either way; a file the user already removed is no failure.
  InboxFiles::deleteFromInbox(persistence_.defaultDestination(), fileName);
}

}  // namespace pelmora
