#include "transfer/history/receive_history_notifier.h"

#include "core/container/app_container.h"
#include "core/logging/logger.h"
#include "core/persistence/persistence_service.h"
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
  saveTimer_.callOnTimeout([this] {
    try {
      flush();
    } catch (const std::exception& error) {
      log.warning(QStringLiteral("Could not save receive history"), QString::fromUtf8(error.what()));
    }
  });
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
  Utf8TextList texts;
  texts.reserve(entries.size());
  for (const HistoryEntry& entry : entries) {
    std::string& text = texts.emplace_back();
    appendStoredHistoryText(entry, text);
  }
  persistence_.writeTextList(prefkeys::files, std::move(texts));
}

void ReceiveHistoryNotifier::deleteFile(const QString& fileName) const {
  // The entry is gone either way; a file the user already removed is no failure.
  InboxFiles::deleteFromInbox(persistence_.defaultDestination(), fileName);
}

}  // namespace pelmora
