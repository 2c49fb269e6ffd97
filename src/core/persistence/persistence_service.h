#pragma once

#include "core/logging/logger.h"
#include "core/models/favorite_device.h"
#include "core/persistence/keyring.h"
#include "core/persistence/preference_keys.h"
#include "core/persistence/preference_store.h"
#include "core/settings/port_discovery_values.h"
#include "core/settings/theme_mode.h"

#include <QPointF>
#include <QSizeF>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pelmora {

class PersistenceService;

// The keyring that holds (or must hold) the private key did not serve us. Never a
// reason to make a new identity: start-up ends with this message instead.
class KeyringUnavailableError : public std::runtime_error {
 public:
  explicit KeyringUnavailableError(const QString& reason);
};

// What start-up hands to PersistenceService::init. The locale and identity steps belong
// to higher layers, so they come in as operations.
struct PersistenceStartup {
  QString supportFolder;             // empty: defaultSupportFolder()
  std::shared_ptr<Keyring> keyring;  // null: the desktop keyring (QtKeychain)
  // nullopt: follow the operating system's locale; otherwise a stored language tag.
  std::function<void(const std::optional<QString>& languageTag)> applyLocale;
  // Which stored tags name a supported locale; unset accepts every tag.
  std::function<bool(const QString& languageTag)> isSupportedLocale;
  // Checks the stored TLS identity and makes or repairs it; unset skips the step.
  std::function<QCoro::Task<>(PersistenceService&)> ensureIdentity;
};

struct WindowDimensions {
  std::optional<QPointF> position;
  std::optional<QSizeF> size;
  friend bool operator==(const WindowDimensions&, const WindowDimensions&) = default;
};

// The one way to what the application remembers between runs: typed readers with the
// defaults and validity rules of each key, and writers that complete when the value is
// on disk (they throw PreferenceStoreError otherwise, leaving the stored state as it was).
class PersistenceService {
 public:
  static constexpr int schemaVersion = 3;
  static constexpr int defaultPort = 41284;
  static constexpr int legacyDefaultPort = 49284;
  static constexpr std::uint32_t defaultPrimaryColor = 0xFF2E9AA5;
  static constexpr double defaultSplitSize = 236;
  static constexpr int instanceTokenLength = 24;
  static constexpr const char* keyFileName = "identity-key.pem";

  // <AppDataLocation>: ~/.local/share/pelmora with the application named "pelmora".
  static QString defaultSupportFolder();

  // Opens the store (an unreadable one is kept aside and replaced by an empty one),
  // applies the stored locale, migrates to the current schema, runs the identity step,
  // and writes the first device name and the single-instance token.
  static QCoro::Task<std::shared_ptr<PersistenceService>> init(PersistenceStartup startup);

  const QString& supportFolder() const { return supportFolder_; }
  const QString& defaultDestination() const { return defaultDestination_; }
  bool portMigrated() const { return portMigrated_; }
  PreferenceStore& preferences() { return *store_; }

  // Settings readers, each answering from memory.
  QString getAlias() const;
  int getPort() const;
  bool getMulticastScan() const;
  bool getMdnsScan() const;
  QString getMulticastGroup() const;
  std::optional<int> getMulticastPort() const;
  bool getFullNetScan() const;
  std::optional<QString> getScanIpRange() const;
  ThemeMode getThemeMode() const;
  std::optional<std::uint32_t> getPrimaryColor() const;  // ARGB
  std::optional<QString> getLocale() const;              // a supported language tag
  bool getAutostart() const;
  bool getCloseToTray() const;
  std::optional<QString> getPasswordHash() const;
  bool getPasswordNum() const;
  bool getFilePreviews() const;
  bool getGridView() const;
  bool getUploadGridView() const;
  bool getDeleteSaved() const;
  bool getOverwriteExisting() const;
  bool getUploadInfo() const;
  bool getBlockUnpaired() const;
  bool getHideUnpaired() const;
  qint64 getHideDeviceTypes() const;
  double getSplitSize() const;
  bool isWelcomeCompleted() const;
  bool hasWelcomeCompleted() const;

  // Settings writers; none checks its value (SettingsService does).
  void setDeviceName(const QString& alias);
  void setPort(int port);
  void setMulticastScan(bool on);
  void setMdnsScan(bool on);
  void setMulticastGroup(const QString& group);
  void setMulticastPort(std::optional<int> port);
  void setFullNetScan(bool on);
  void setScanIpRange(const std::optional<QString>& range);
  void setThemeMode(ThemeMode mode);
  void setPrimaryColor(std::optional<std::uint32_t> argb);
  // Switches the current locale first, then stores the tag (nullopt: follow the system).
  // When the write fails the locale that is stored is made current again.
  void setLocale(const std::optional<QString>& languageTag);
  void setAutostart(bool on);
  void setCloseToTray(bool on);
  void setPasswordHash(const std::optional<QString>& hash);  // none or empty removes it
  void setPasswordNum(bool digitsOnly);
  // Both password keys in one file write, so they never disagree on disk.
  void setPassword(const std::optional<QString>& hash, bool digitsOnly);
  // The port and the six discovery keys in one file write: all of them land or none.
  void setPortAndDiscovery(const PortDiscoveryValues& values);
  void setFilePreviews(bool on);
  void setGridView(bool on);
  void setUploadGridView(bool on);
  void setDeleteSaved(bool on);
  void setOverwriteExisting(bool on);
  void setUploadInfo(bool on);
  void setBlockUnpaired(bool on);
  void setHideUnpaired(bool on);
  void setHideDeviceTypes(qint64 bits);
  void setWelcomeCompleted();

  std::vector<FavoriteDevice> getFavoriteDevices() const { return readRecordList<FavoriteDevice>(prefkeys::devices); }
  void setFavoriteDevices(const std::vector<FavoriteDevice>& devices) { writeRecordList(prefkeys::devices, devices); }

  // "window_dimensions", or the separate keys of older versions.
  WindowDimensions getWindowDimensions() const;
  void setWindowDimensions(QPointF position, QSizeF size);

  // The 24-character secret the single-instance probe and the `show` route share.
  QString getInstanceToken() const;

  // A stored list of records, one JSON text each ("devices", "files"). An entry that
  // does not decode is skipped with a warning naming its index.
  template <CodecRecord R>
  std::vector<R> readRecordList(const QString& key) const {
    return readRecordList<R>(key, [](std::string_view text) { return fromJsonUtf8<R>(text); });
  }
  // The same with a decoder of its own, which throws for an entry to skip.
  template <CodecRecord R, class Decode>
  std::vector<R> readRecordList(const QString& key, Decode decode) const;
  // `records`: any sequence of records with size(), such as the history itself.
  template <class Records>
  void writeRecordList(const QString& key, const Records& records);
  // A list of records already written as JSON texts, one each.
  void writeTextList(const QString& key, Utf8TextList texts) { store_->set(key, std::move(texts)); }
  void writeTextList(const QString& key, JsonTextList list) { store_->setTextList(key, std::move(list)); }
  // The same across turns of the event loop (PreferenceStore::setTextListInSlices).
  QCoro::Task<bool> writeTextListInSlices(const QString& key, JsonTextList list, FileSync sync) {
    return store_->setTextListInSlices(key, std::move(list), std::move(sync));
  }

  // The TLS identity. The certificate and fingerprint live in the store, the private
  // key in the keyring (or, where the session has none, in <support>/identity-key.pem).
  std::optional<QString> getCertificate() const { return store_->getString(prefkeys::cert); }
  std::optional<QString> getFingerprint() const { return store_->getString(prefkeys::fingerprint); }
  void setCertificate(const QString& certificate) { store_->set(prefkeys::cert, certificate); }
  void setFingerprint(const QString& fingerprint) { store_->set(prefkeys::fingerprint, fingerprint); }
  // nullopt: there is no key. Throws KeyringUnavailableError when the keyring cannot
  // tell. A clear-text key of an earlier version is moved into the keyring here.
  QCoro::Task<std::optional<QString>> readPrivateKey();
  QCoro::Task<> writePrivateKey(QString privateKey);
  // Deletes the stored key from the keyring and the key file. The key in memory stays
  // for the running TLS contexts. Throws KeyringUnavailableError when the keyring
  // could not remove its entry.
  QCoro::Task<> removePrivateKey();
  // The key as last read or written; kept for the TLS contexts.
  const std::optional<QString>& privateKey() const { return privateKey_; }
  QString keyringAccount() const;

 private:
  PersistenceService(QString supportFolder, std::unique_ptr<PreferenceStore> store, PersistenceStartup startup);
  static std::unique_ptr<PreferenceStore> openStore(const QString& folder);
  void migrate();
  // Makes the tag's locale current without storing it (nullopt: follow the system).
  void applyLocale(const std::optional<QString>& languageTag) const;
  void warnSkippedEntry(const QString& key, int index, const QString& error) const;
  QString keyFilePath() const;
  std::optional<QString> readKeyFile() const;
  void writeKeyFile(const QString& privateKey) const;
  QCoro::Task<> protectKey(QString privateKey);

  QString supportFolder_;
  std::unique_ptr<PreferenceStore> store_;
  PersistenceStartup startup_;
  QString defaultDestination_;
  bool portMigrated_ = false;
  std::optional<QString> privateKey_;
};

template <CodecRecord R, class Decode>
std::vector<R> PersistenceService::readRecordList(const QString& key, Decode decode) const {
  std::vector<R> records;
  records.reserve(store_->textCount(key));
  // Straight from the store's UTF-8: a long history is not converted to UTF-16 and back.
  int index = 0;
  store_->forEachText(key, [&](std::string_view text) {
    try {
      records.push_back(decode(text));
    } catch (const std::exception& e) {
      warnSkippedEntry(key, index, QString::fromUtf8(e.what()));
    }
    ++index;
  });
  return records;
}

template <class Records>
void PersistenceService::writeRecordList(const QString& key, const Records& records) {
  Utf8TextList texts;
  texts.reserve(records.size());
  for (const auto& record : records) texts.push_back(toMap(record).dump());
  writeTextList(key, std::move(texts));
}

}  // namespace pelmora
