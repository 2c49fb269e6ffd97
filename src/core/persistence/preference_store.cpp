#include "core/persistence/preference_store.h"

#include "core/logging/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace pelmora {
namespace {

const Logger log("Init");

constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

std::string keyOf(const QString& key) { return key.toStdString(); }

Json toJsonValue(PreferenceValue&& value) {
  return std::visit(
      [](auto&& v) -> Json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, QString>) {
          return v.toStdString();
        } else if constexpr (std::is_same_v<V, QStringList>) {
          Json list = Json::array();
          for (const QString& item : v) list.push_back(item.toStdString());
          return list;
        } else if constexpr (std::is_same_v<V, Utf8TextList>) {
          Json list = Json::array();
          for (std::string& item : v) list.push_back(std::move(item));
          return list;
        } else if constexpr (std::is_same_v<V, qint64>) {
          return std::int64_t(v);
        } else {
          return v;
        }
      },
      value);
}

}  // namespace

PreferenceStoreError::PreferenceStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}

PreferenceStore::PreferenceStore(QString path, Json values) : path_(std::move(path)), values_(std::move(values)) {}

std::unique_ptr<PreferenceStore> PreferenceStore::open(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) {
    if (!QDir().mkpath(folder)) throw PreferenceStoreError(QStringLiteral("Cannot create the folder %1").arg(folder));
    QFile::setPermissions(folder, ownerOnlyFolder);
  }
  const QString path = dir.filePath(QString::fromLatin1(fileName));
  QFile file(path);
  if (!file.exists()) return std::unique_ptr<PreferenceStore>(new PreferenceStore(path, Json::object()));
  if (!file.open(QIODevice::ReadOnly)) {
    throw PreferenceStoreError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw PreferenceStoreError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  }
  Json values;
  try {
    // The parser refuses text that is not UTF-8, which would make every later write fail.
    values = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
  } catch (const Json::exception& e) {
    throw PreferenceStoreError(QStringLiteral("%1 is not valid JSON: %2").arg(path, QString::fromUtf8(e.what())));
  }
  if (!values.is_object()) throw PreferenceStoreError(QStringLiteral("%1 does not hold a JSON object").arg(path));
  return std::unique_ptr<PreferenceStore>(new PreferenceStore(path, std::move(values)));
}

const Json* PreferenceStore::find(const QString& key) const {
  const auto found = values_.find(keyOf(key));
  return found == values_.end() ? nullptr : &*found;
}

bool PreferenceStore::contains(const QString& key) const { return find(key) != nullptr; }

void PreferenceStore::warnWrongKind(const QString& key, const char* expected) const {
  log.warning(QStringLiteral("Stored value of \"%1\" is not a %2; reading it as absent")
                  .arg(key, QString::fromLatin1(expected)));
}

std::optional<bool> PreferenceStore::getBool(const QString& key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) {
    warnWrongKind(key, "bool");
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<qint64> PreferenceStore::getInt(const QString& key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::uint64_t(INT64_MAX)) {
    return qint64(value->get<std::uint64_t>());
  }
  if (value->is_number_integer() && !value->is_number_unsigned()) return qint64(value->get<std::int64_t>());
  warnWrongKind(key, "whole number");
  return std::nullopt;
}

std::optional<double> PreferenceStore::getDouble(const QString& key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  // A whole number written by hand where a real is kept loses nothing by widening.
  if (!value->is_number()) {
    warnWrongKind(key, "real number");
    return std::nullopt;
  }
  return value->get<double>();
}

std::optional<QString> PreferenceStore::getString(const QString& key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (!value->is_string()) {
    warnWrongKind(key, "text");
    return std::nullopt;
  }
  return QString::fromStdString(value->get<std::string>());
}

const Json* PreferenceStore::findTextList(const QString& key) const {
  const Json* value = find(key);
  if (!value) return nullptr;
  const bool allText = value->is_array() && std::all_of(value->begin(), value->end(),
                                                         [](const Json& item) { return item.is_string(); });
  if (!allText) {
    warnWrongKind(key, "list of texts");
    return nullptr;
  }
  return value;
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const {
  const Json* value = findTextList(key);
  if (!value) return std::nullopt;
  QStringList list;
  list.reserve(qsizetype(value->size()));
  for (const Json& item : *value) list << QString::fromStdString(item.get_ref<const std::string&>());
  return list;
}

void PreferenceStore::forEachText(const QString& key, const std::function<void(std::string_view)>& visit) const {
  const Json* value = findTextList(key);
  if (!value) return;
  for (const Json& item : *value) visit(item.get_ref<const std::string&>());
}

void PreferenceStore::set(const QString& key, PreferenceValue value) {
  std::vector<PreferenceEdit> edits;
  edits.emplace_back(key, std::move(value));
  apply(std::move(edits));
}

void PreferenceStore::remove(const QString& key) { apply({{key, std::nullopt}}); }

void PreferenceStore::apply(std::vector<PreferenceEdit> edits) {
  // The values that stay move into the new object, and back when the write fails, instead
  // of being copied: the history makes the store megabytes, and a copy at every write
  // would count towards the process's peak.
  Json next = Json::object();
  // The stored values the edits replaced or removed, each key once.
  std::vector<std::pair<std::string, Json>> replaced;
  const auto replacedValue = [&replaced](const std::string& name) {
    return std::find_if(replaced.begin(), replaced.end(), [&name](const auto& kept) { return kept.first == name; });
  };
  try {
    for (auto member = values_.begin(); member != values_.end(); ++member) next[member.key()] = std::move(*member);
    for (auto& [key, value] : edits) {
      const std::string name = keyOf(key);
      const auto found = next.find(name);
      if (found != next.end() && values_.contains(name) && replacedValue(name) == replaced.end()) {
        replaced.emplace_back(name, std::move(*found));
      }
      if (value) {
        next[name] = toJsonValue(std::move(*value));
      } else {
        next.erase(name);
      }
    }
    writeFile(next);
  } catch (...) {
    for (auto member = values_.begin(); member != values_.end(); ++member) {
      if (const auto kept = replacedValue(member.key()); kept != replaced.end()) {
        *member = std::move(kept->second);
      } else if (const auto moved = next.find(member.key()); moved != next.end()) {
        *member = std::move(*moved);
      }
    }
    throw;
  }
  values_ = std::move(next);
}

void PreferenceStore::clear() {
  Json empty = Json::object();
  writeFile(empty);
  values_ = std::move(empty);
}

void PreferenceStore::writeFile(const Json& values) const {
  // Written from the serializer's own buffer: the history makes it megabytes, and each
  // copy would count towards the process's peak.
  std::string text = values.dump(2);
  text += '\n';
  QSaveFile file(path_);
  const auto fail = [&] {
    throw PreferenceStoreError(QStringLiteral("Cannot write %1: %2").arg(path_, file.errorString()));
  };
  if (!file.open(QIODevice::WriteOnly)) fail();
  if (!file.setPermissions(ownerOnlyFile)) fail();
  if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) fail();
  if (!file.commit()) fail();
}

}  // namespace pelmora
