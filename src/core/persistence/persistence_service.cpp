#include "core/persistence/persistence_service.h"

#include "core/models/port.h"
#include "core/persistence/default_device_alias.h"
#include "core/persistence/qt_keychain_keyring.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

namespace pelmora {
namespace {

const Logger log("Init");

const QString keyringLocation = QStringLiteral("keyring");
const QString fileLocation = QStringLiteral("file");
const QString defaultMulticastGroup = QStringLiteral("224.0.0.192");

QString randomToken(int length) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString token;
  for (int i = 0; i < length; ++i) {
    token += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
  }
  return token;
}

QByteArray pemOfKey(const QString& body) {
  QByteArray pem = "-----BEGIN RSA PRIVATE KEY-----\n";
  const QByteArray bytes = body.toLatin1();
  for (qsizetype i = 0; i < bytes.size(); i += 64) pem += bytes.mid(i, 64) + '\n';
  return pem + "-----END RSA PRIVATE KEY-----\n";
}

QString bodyOfPem(const QByteArray& pem) {
  QString body;
  for (const QByteArray& line : pem.split('\n')) {
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.isEmpty() && !trimmed.startsWith("-----")) body += QString::fromLatin1(trimmed);
  }
  return body;
}

}  // namespace

KeyringUnavailableError::KeyringUnavailableError(const QString& reason)
    : std::runtime_error(QStringLiteral("The keyring that keeps this device's TLS key is not available (%1). "
                                        "Unlock the keyring or start its service, then start Pelmora again.")
                             .arg(reason)
                             .toStdString()) {}

PersistenceService::PersistenceService(QString supportFolder, std::unique_ptr<PreferenceStore> store,
                                       PersistenceStartup startup)
    : supportFolder_(std::move(supportFolder)), store_(std::move(store)), startup_(std::move(startup)) {
  if (!startup_.keyring) startup_.keyring = std::make_shared<QtKeychainKeyring>();
}

QString PersistenceService::defaultSupportFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::unique_ptr<PreferenceStore> PersistenceService::openStore(const QString& folder) {
  try {
    return PreferenceStore::open(folder);
  } catch (const PreferenceStoreError& first) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(PreferenceStore::fileName));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString backup = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(backup); ++n) backup = path + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(path, backup)) {
      throw PreferenceStoreError(QStringLiteral("The preference store cannot be initialised: %1; it could not be "
                                                "moved aside to %2")
                                     .arg(QString::fromUtf8(first.what()), backup));
    }
    log.warning(QStringLiteral("The preference store was unreadable; kept it as %1 and starting with an empty store")
                    .arg(backup),
                QString::fromUtf8(first.what()));
    try {
      return PreferenceStore::open(folder);
    } catch (const PreferenceStoreError& second) {
      throw PreferenceStoreError(
          QStringLiteral("The preference store cannot be initialised: %1").arg(QString::fromUtf8(second.what())));
    }
  }
}

QCoro::Task<std::shared_ptr<PersistenceService>> PersistenceService::init(PersistenceStartup startup) {
  QString folder = startup.supportFolder.isEmpty() ? defaultSupportFolder() : startup.supportFolder;
  std::shared_ptr<PersistenceService> service(new PersistenceService(folder, openStore(folder), std::move(startup)));

  if (service->startup_.applyLocale) service->startup_.applyLocale(service->store_->getString(prefkeys::locale));
  service->migrate();
  service->defaultDestination_ = QDir(folder).filePath(QStringLiteral("Inbox"));
  if (service->startup_.ensureIdentity) co_await service->startup_.ensureIdentity(*service);
  if (!service->store_->getString(prefkeys::alias)) service->setDeviceName(defaultDeviceAlias());
  if (!service->store_->getString(prefkeys::instanceToken)) {
    service->store_->set(prefkeys::instanceToken, randomToken(instanceTokenLength));
  }
  co_return service;
}

void PersistenceService::migrate() {
  const std::optional<qint64> version = store_->getInt(prefkeys::version);
  std::vector<PreferenceEdit> edits;
  const auto portStep = [&] {
    const std::optional<qint64> port = store_->getInt(prefkeys::port);
    portMigrated_ = !port || *port == legacyDefaultPort;
    if (portMigrated_) edits.emplace_back(prefkeys::port, qint64(defaultPort));
  };
  const auto welcomeCompletedIfAbsent = [&] {
    if (!store_->contains(prefkeys::welcomeCompleted)) edits.emplace_back(prefkeys::welcomeCompleted, true);
  };

  if (!version) {
    edits.emplace_back(prefkeys::primaryColor, qint64(defaultPrimaryColor));
    edits.emplace_back(prefkeys::welcomeCompleted, false);
    edits.emplace_back(prefkeys::version, qint64(schemaVersion));
  } else if (*version <= 1) {
    edits.emplace_back(prefkeys::primaryColor, qint64(defaultPrimaryColor));
    edits.emplace_back(prefkeys::welcomeCompleted, false);
    for (const QLatin1String key : {prefkeys::windowPosX, prefkeys::windowPosY, prefkeys::windowWidth,
                                    prefkeys::windowHeight}) {
      edits.emplace_back(key, std::nullopt);
    }
    portStep();
    edits.emplace_back(prefkeys::version, qint64(schemaVersion));
  } else if (*version == 2) {
    welcomeCompletedIfAbsent();
    portStep();
    edits.emplace_back(prefkeys::version, qint64(schemaVersion));
  } else {
    welcomeCompletedIfAbsent();
  }
  // One file write: a migration lands whole or not at all.
  if (!edits.empty()) store_->apply(std::move(edits));
}

void PersistenceService::warnSkippedEntry(const QString& key, int index, const QString& error) const {
  log.warning(QStringLiteral("Skipping stored entry %1 of \"%2\", which does not decode").arg(index).arg(key), error);
}

// --- settings -------------------------------------------------------------------------

QString PersistenceService::getAlias() const { return store_->getString(prefkeys::alias).value_or(QStringLiteral("My Device")); }

int PersistenceService::getPort() const {
  const std::optional<qint64> port = store_->getInt(prefkeys::port);
  return port && isValidPort(*port) ? int(*port) : defaultPort;
}

bool PersistenceService::getMulticastScan() const { return store_->getBool(prefkeys::multicastScan).value_or(true); }
bool PersistenceService::getMdnsScan() const { return store_->getBool(prefkeys::mdnsScan).value_or(true); }

QString PersistenceService::getMulticastGroup() const {
  return store_->getString(prefkeys::multicastGroup).value_or(defaultMulticastGroup);
}

std::optional<int> PersistenceService::getMulticastPort() const {
  const std::optional<qint64> port = store_->getInt(prefkeys::multicastPort);
  if (port && isValidPort(*port)) return int(*port);
  return std::nullopt;
}

bool PersistenceService::getFullNetScan() const { return store_->getBool(prefkeys::fullNetScan).value_or(true); }
std::optional<QString> PersistenceService::getScanIpRange() const { return store_->getString(prefkeys::scanIpRange); }

ThemeMode PersistenceService::getThemeMode() const {
  const std::optional<QString> name = store_->getString(prefkeys::themeMode);
  return name ? enumFromName<ThemeMode>(*name) : ThemeMode::system;
}

std::optional<std::uint32_t> PersistenceService::getPrimaryColor() const {
  const std::optional<qint64> argb = store_->getInt(prefkeys::primaryColor);
  if (!argb) return std::nullopt;
  return std::uint32_t(std::uint64_t(*argb) & 0xFFFFFFFFu);
}

std::optional<QString> PersistenceService::getLocale() const {
  const std::optional<QString> tag = store_->getString(prefkeys::locale);
  if (tag && (!startup_.isSupportedLocale || startup_.isSupportedLocale(*tag))) return tag;
  return std::nullopt;
}

bool PersistenceService::getAutostart() const { return store_->getBool(prefkeys::autostart).value_or(true); }
bool PersistenceService::getCloseToTray() const { return store_->getBool(prefkeys::closeToTray).value_or(true); }
std::optional<QString> PersistenceService::getPasswordHash() const { return store_->getString(prefkeys::passwordHash); }
bool PersistenceService::getPasswordNum() const { return store_->getBool(prefkeys::passwordNum).value_or(false); }
bool PersistenceService::getFilePreviews() const { return store_->getBool(prefkeys::filePreviews).value_or(true); }
bool PersistenceService::getGridView() const { return store_->getBool(prefkeys::gridView).value_or(true); }
bool PersistenceService::getUploadGridView() const {
  return store_->getBool(prefkeys::uploadGridView).value_or(getGridView());
}
bool PersistenceService::getDeleteSaved() const { return store_->getBool(prefkeys::deleteSaved).value_or(false); }
bool PersistenceService::getOverwriteExisting() const {
  return store_->getBool(prefkeys::overwriteExisting).value_or(false);
}
bool PersistenceService::getUploadInfo() const { return store_->getBool(prefkeys::uploadInfo).value_or(true); }
bool PersistenceService::getBlockUnpaired() const { return store_->getBool(prefkeys::blockUnpaired).value_or(false); }
bool PersistenceService::getHideUnpaired() const { return store_->getBool(prefkeys::hideUnpaired).value_or(false); }
qint64 PersistenceService::getHideDeviceTypes() const { return store_->getInt(prefkeys::hideDeviceTypes).value_or(0); }
double PersistenceService::getSplitSize() const {
  return store_->getDouble(prefkeys::splitSize).value_or(defaultSplitSize);
}
bool PersistenceService::isWelcomeCompleted() const {
  return store_->getBool(prefkeys::welcomeCompleted).value_or(false);
}
bool PersistenceService::hasWelcomeCompleted() const { return store_->contains(prefkeys::welcomeCompleted); }

void PersistenceService::setDeviceName(const QString& alias) { store_->set(prefkeys::alias, alias); }
void PersistenceService::setPort(int port) { store_->set(prefkeys::port, qint64(port)); }
void PersistenceService::setMulticastScan(bool on) { store_->set(prefkeys::multicastScan, on); }
void PersistenceService::setMdnsScan(bool on) { store_->set(prefkeys::mdnsScan, on); }
void PersistenceService::setMulticastGroup(const QString& group) { store_->set(prefkeys::multicastGroup, group); }

void PersistenceService::setMulticastPort(std::optional<int> port) {
  if (port) {
    store_->set(prefkeys::multicastPort, qint64(*port));
  } else {
    store_->remove(prefkeys::multicastPort);
  }
}

void PersistenceService::setFullNetScan(bool on) { store_->set(prefkeys::fullNetScan, on); }

void PersistenceService::setScanIpRange(const std::optional<QString>& range) {
  if (range) {
    store_->set(prefkeys::scanIpRange, *range);
  } else {
    store_->remove(prefkeys::scanIpRange);
  }
}

void PersistenceService::setThemeMode(ThemeMode mode) { store_->set(prefkeys::themeMode, enumName(mode)); }

void PersistenceService::setPrimaryColor(std::optional<std::uint32_t> argb) {
  if (argb) {
    store_->set(prefkeys::primaryColor, qint64(*argb));
  } else {
    store_->remove(prefkeys::primaryColor);
  }
}

void PersistenceService::applyLocale(const std::optional<QString>& languageTag) const {
  if (startup_.applyLocale) startup_.applyLocale(languageTag);
}

void PersistenceService::setLocale(const std::optional<QString>& languageTag) {
  const std::optional<QString> stored = getLocale();
  applyLocale(languageTag);
  try {
    if (languageTag) {
      store_->set(prefkeys::locale, *languageTag);
    } else {
      store_->remove(prefkeys::locale);
    }
  } catch (...) {
    // The screens must not speak a language the next start would not.
    applyLocale(stored);
    throw;
  }
}

void PersistenceService::setAutostart(bool on) { store_->set(prefkeys::autostart, on); }
void PersistenceService::setCloseToTray(bool on) { store_->set(prefkeys::closeToTray, on); }

void PersistenceService::setPasswordHash(const std::optional<QString>& hash) {
  if (hash && !hash->isEmpty()) {
    store_->set(prefkeys::passwordHash, *hash);
  } else {
    store_->remove(prefkeys::passwordHash);
  }
}

void PersistenceService::setPasswordNum(bool digitsOnly) { store_->set(prefkeys::passwordNum, digitsOnly); }

void PersistenceService::setPassword(const std::optional<QString>& hash, bool digitsOnly) {
  std::optional<PreferenceValue> hashValue;
  if (hash && !hash->isEmpty()) hashValue = *hash;
  store_->apply({{prefkeys::passwordHash, hashValue}, {prefkeys::passwordNum, digitsOnly}});
}

void PersistenceService::setPortAndDiscovery(const PortDiscoveryValues& values) {
  const auto optionalInt = [](std::optional<int> value) -> std::optional<PreferenceValue> {
    if (!value) return std::nullopt;
    return qint64(*value);
  };
  const auto optionalText = [](const std::optional<QString>& value) -> std::optional<PreferenceValue> {
    if (!value) return std::nullopt;
    return *value;
  };
  store_->apply({
      {prefkeys::port, qint64(values.port)},
      {prefkeys::multicastGroup, values.multicastGroup},
      {prefkeys::multicastPort, optionalInt(values.multicastPort)},
      {prefkeys::multicastScan, values.multicastScan},
      {prefkeys::mdnsScan, values.mdnsScan},
      {prefkeys::fullNetScan, values.fullNetScan},
      {prefkeys::scanIpRange, optionalText(values.scanIpRange)},
  });
}

void PersistenceService::setFilePreviews(bool on) { store_->set(prefkeys::filePreviews, on); }
void PersistenceService::setGridView(bool on) { store_->set(prefkeys::gridView, on); }
void PersistenceService::setUploadGridView(bool on) { store_->set(prefkeys::uploadGridView, on); }
void PersistenceService::setDeleteSaved(bool on) { store_->set(prefkeys::deleteSaved, on); }
void PersistenceService::setOverwriteExisting(bool on) { store_->set(prefkeys::overwriteExisting, on); }
void PersistenceService::setUploadInfo(bool on) { store_->set(prefkeys::uploadInfo, on); }
void PersistenceService::setBlockUnpaired(bool on) { store_->set(prefkeys::blockUnpaired, on); }
void PersistenceService::setHideUnpaired(bool on) { store_->set(prefkeys::hideUnpaired, on); }
void PersistenceService::setHideDeviceTypes(qint64 bits) { store_->set(prefkeys::hideDeviceTypes, bits); }
void PersistenceService::setWelcomeCompleted() { store_->set(prefkeys::welcomeCompleted, true); }

WindowDimensions PersistenceService::getWindowDimensions() const {
  if (const std::optional<QString> text = store_->getString(prefkeys::windowDimensions)) {
    try {
      const Json object = Json::parse(text->toStdString());
      const auto number = [&](const char* key) -> std::optional<double> {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_number()) return std::nullopt;
        return found->get<double>();
      };
      if (object.is_object()) {
        const auto x = number("x"), y = number("y"), width = number("width"), height = number("height");
        if (x && y && width && height) return {QPointF(*x, *y), QSizeF(*width, *height)};
      }
    } catch (const Json::exception&) {
      // Unreadable: fall back to the keys of older versions.
    }
  }
  WindowDimensions dimensions;
  const auto x = store_->getDouble(prefkeys::windowPosX), y = store_->getDouble(prefkeys::windowPosY);
  const auto width = store_->getDouble(prefkeys::windowWidth), height = store_->getDouble(prefkeys::windowHeight);
  if (x && y) dimensions.position = QPointF(*x, *y);
  if (width && height) dimensions.size = QSizeF(*width, *height);
  return dimensions;
}

void PersistenceService::setWindowDimensions(QPointF position, QSizeF size) {
  Json object = Json::object();
  object["x"] = double(position.x());
  object["y"] = double(position.y());
  object["width"] = double(size.width());
  object["height"] = double(size.height());
  store_->set(prefkeys::windowDimensions, QString::fromStdString(object.dump()));
}

QString PersistenceService::getInstanceToken() const {
  return store_->getString(prefkeys::instanceToken).value_or(QString());
}

// --- private key ----------------------------------------------------------------------

QString PersistenceService::keyringAccount() const {
  // Per support folder, so that two profiles of one user never share (and overwrite)
  // each other's key.
  return QStringLiteral("identity-key:") + QDir(supportFolder_).absolutePath();
}

QString PersistenceService::keyFilePath() const { return QDir(supportFolder_).filePath(QString::fromLatin1(keyFileName)); }

std::optional<QString> PersistenceService::readKeyFile() const {
  QFile file(keyFilePath());
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) {
    throw PreferenceStoreError(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
  }
  return bodyOfPem(file.readAll());
}

void PersistenceService::writeKeyFile(const QString& privateKey) const {
  QSaveFile file(keyFilePath());
  const QByteArray pem = pemOfKey(privateKey);
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       file.write(pem) == pem.size() && file.commit();
  if (!written) throw PreferenceStoreError(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
}

// Puts the key where it belongs and records the place: the keyring, or the key file
// when this session has no keyring at all (and the key was never in one).
QCoro::Task<> PersistenceService::protectKey(QString privateKey) {
  const std::optional<QString> location = store_->getString(prefkeys::keyStore);
  if (location == fileLocation) {
    writeKeyFile(privateKey);
    co_return;
  }
  const KeyringResult result = co_await startup_.keyring->write(keyringAccount(), privateKey);
  switch (result.status) {
    case KeyringStatus::ok:
      if (location != keyringLocation) store_->set(prefkeys::keyStore, keyringLocation);
      co_return;
    case KeyringStatus::noBackend:
      if (location == keyringLocation) throw KeyringUnavailableError(result.error);
      writeKeyFile(privateKey);
      store_->set(prefkeys::keyStore, fileLocation);
      log.warning(QStringLiteral("No keyring in this session; the TLS private key is kept in %1, readable only by "
                                 "this user")
                      .arg(keyFilePath()));
      co_return;
    case KeyringStatus::notFound:
    case KeyringStatus::unavailable:
      throw KeyringUnavailableError(result.error);
  }
}

// Every co_return below hands over a copy: QCoro 0.8 moves from an lvalue operand.
QCoro::Task<std::optional<QString>> PersistenceService::readPrivateKey() {
  if (const std::optional<QString> legacy = store_->getString(prefkeys::legacyKey)) {
    co_await protectKey(*legacy);
    store_->remove(prefkeys::legacyKey);
    log.info(QStringLiteral("Moved the TLS private key out of the preference store"));
    privateKey_ = legacy;
    co_return std::optional<QString>(privateKey_);
  }

  const std::optional<QString> location = store_->getString(prefkeys::keyStore);
  if (location == fileLocation) {
    privateKey_ = readKeyFile();
    co_return std::optional<QString>(privateKey_);
  }
  const KeyringResult result = co_await startup_.keyring->read(keyringAccount());
  switch (result.status) {
    case KeyringStatus::ok:
      if (location != keyringLocation) store_->set(prefkeys::keyStore, keyringLocation);
      privateKey_ = result.secret;
      co_return std::optional<QString>(privateKey_);
    case KeyringStatus::notFound:
      co_return std::nullopt;
    case KeyringStatus::noBackend:
      if (location == keyringLocation) throw KeyringUnavailableError(result.error);
      // The store lost its record of the place, but a key file may still be there.
      privateKey_ = readKeyFile();
      if (privateKey_) store_->set(prefkeys::keyStore, fileLocation);
      co_return std::optional<QString>(privateKey_);
    case KeyringStatus::unavailable:
      break;
  }
  throw KeyringUnavailableError(result.error);
}

QCoro::Task<> PersistenceService::writePrivateKey(QString privateKey) {
  co_await protectKey(privateKey);
  // A replaced identity must not leave an earlier version's clear-text key behind.
  if (store_->contains(prefkeys::legacyKey)) store_->remove(prefkeys::legacyKey);
  privateKey_ = privateKey;
}

QCoro::Task<> PersistenceService::removePrivateKey() {
  // Both places: the store may have lost its record of which one holds the key.
  QFile::remove(keyFilePath());
  const KeyringResult result = co_await startup_.keyring->remove(keyringAccount());
  switch (result.status) {
    case KeyringStatus::ok:
    case KeyringStatus::notFound:
    case KeyringStatus::noBackend:
      co_return;
    case KeyringStatus::unavailable:
      break;
  }
  throw KeyringUnavailableError(result.error);
}

}  // namespace pelmora
