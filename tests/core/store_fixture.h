/*
 * Gives tests a preference store in a temporary folder with an in-memory keyring, and a recorder
 * for log records. A test may write or break the store's file, calls open to start a
 * PersistenceService over it, and reads the file back to see what was kept. Folder and keyring
 * last as long as the fixture, so a second open finds what the first one left, as a restart would.
 */
#pragma once

#include "core/container/block_on.h"
#include "core/logging/logger.h"
#include "core/persistence/persistence_service.h"
#include "fake_keyring.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

namespace pelmora {

// A support folder of its own per test, a fake keyring, and the store's file at hand.
struct StoreFixture {
  QTemporaryDir dir;
  std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
  // Used by open when the startup passed to it brings no identity step of its own.
  std::function<QCoro::Task<>(PersistenceService&)> ensureIdentity;

  QString folder() const { return dir.path(); }
  QString storePath() const { return QDir(dir.path()).filePath(QStringLiteral("preferences.json")); }

  void writeStore(const Json& values) const {
    QFile file(storePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(values.dump()));
  }

  Json readStore() const {
    QFile file(storePath());
    // A store that cannot be opened reads as a null value, for which empty() is also true.
    // Malformed content throws from parse instead.
    if (!file.open(QIODevice::ReadOnly)) return Json();
    return Json::parse(file.readAll().toStdString());
  }

  std::shared_ptr<PersistenceService> open(PersistenceStartup startup = {}) const {
    startup.supportFolder = dir.path();
    startup.keyring = keyring;
    if (!startup.ensureIdentity) startup.ensureIdentity = ensureIdentity;
    return blockOn(PersistenceService::init(std::move(startup)));
  }

  // From now on every write fails: the file's place is taken by a folder.
  void breakWrites() const {
    // The file has to go first, because a folder cannot be made over it.
    QFile::remove(storePath());
    QDir().mkdir(storePath());
  }
};

// Collects log records while it lives.
struct LogCapture {
  std::vector<LogRecord> records;
  LogListener previous;
  LogLevel previousLevel = rootLogLevel();

  LogCapture() {
    setRootLogLevel(LogLevel::all);
    // The listener holds this object's address, so the capture must stay in place until its
    // destructor restores the previous listener. Nested captures have to end in reverse order.
    previous = setRootLogListener([this](const LogRecord& record) { records.push_back(record); });
  }
  ~LogCapture() {
    setRootLogListener(previous);
    setRootLogLevel(previousLevel);
  }

  bool hasWarning(const QString& logger, const QString& fragment) const {
    return std::any_of(records.begin(), records.end(), [&](const LogRecord& r) {
      return r.level == LogLevel::warning && r.loggerName == logger && r.message.contains(fragment);
    });
  }
};

}  // namespace pelmora
