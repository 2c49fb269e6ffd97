#include "core/persistence/preference_store.h"

#include "core/logging/logger.h"
#include "core/timing/time_slice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace pelmora {
namespace {

const Logger log("Init");

constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

[[noreturn]] void failToWrite(const QString& path, const QString& reason) {
  throw PreferenceStoreError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
}

// The file that replaces the store's once committed, open and for its owner only.
void openReplacement(QSaveFile& file, const QString& path) {
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnlyFile)) failToWrite(path, file.errorString());
}

std::string keyOf(const QString& key) { return key.toStdString(); }

// The end of the JSON value at `at`, found without building it (the parser checks it
// afterwards); null when the text ends first or a string in it is not valid.
const char* endOfValue(const char* at, const char* end) {
  if (at == end) return nullptr;
  if (*at == '"') return scanJsonString(at, end, nullptr) ? at : nullptr;
  if (*at != '{' && *at != '[') {
    while (at != end && !isJsonSpace(*at) && *at != ',' && *at != '}' && *at != ']') ++at;
    return at;
  }
  std::size_t depth = 0;
  while (at != end) {
    const char c = *at;
    if (c == '"') {
      if (!scanJsonString(at, end, nullptr)) return nullptr;
      continue;
    }
    ++at;
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at;
    }
  }
  return nullptr;
}

// What a list of texts becomes in memory: its JSON text.
template <class Texts, class Utf8Of>
JsonTextList textListOf(const Texts& texts, Utf8Of utf8Of) {
  JsonTextList::Builder list(std::size_t(texts.size()));
  for (const auto& text : texts) list.add(utf8Of(text));
  return std::move(list).finish();
}

// The value as the writer lays it out one level down in the object.
std::string nestedJson(const Json& value) {
  const std::string flat = value.dump(2);
  std::string nested;
  nested.reserve(flat.size());
  for (const char c : flat) {
    nested += c;
    if (c == '\n') nested += "  ";
  }
  return nested;
}

}  // namespace

PreferenceStoreError::PreferenceStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}

PreferenceStore::PreferenceStore(QString path, Members members) : path_(std::move(path)), members_(std::move(members)) {}

std::unique_ptr<PreferenceStore> PreferenceStore::open(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) {
    if (!QDir().mkpath(folder)) throw PreferenceStoreError(QStringLiteral("Cannot create the folder %1").arg(folder));
    QFile::setPermissions(folder, ownerOnlyFolder);
  }
  const QString path = dir.filePath(QString::fromLatin1(fileName));
  QFile file(path);
  if (!file.exists()) return std::unique_ptr<PreferenceStore>(new PreferenceStore(path, {}));
  if (!file.open(QIODevice::ReadOnly)) {
    throw PreferenceStoreError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  }
  // Kept as read: the lists of texts in it are held where they lie.
  const auto bytes = std::make_shared<const QByteArray>(file.readAll());
  if (file.error() != QFileDevice::NoError) {
    throw PreferenceStoreError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  }
  return std::unique_ptr<PreferenceStore>(new PreferenceStore(path, membersOf(bytes, path)));
}

PreferenceStore::Members PreferenceStore::membersOf(const std::shared_ptr<const QByteArray>& bytes,
                                                    const QString& path) {
  if (std::optional<Members> members = scanMembers(bytes)) return std::move(*members);
  // Anything the scan does not take goes to the parser, which accepts or refuses it as
  // it always did. It refuses text that is not UTF-8, which would make every later
  // write fail.
  Json values;
  try {
    values = Json::parse(bytes->constData(), bytes->constData() + bytes->size());
  } catch (const Json::exception& e) {
    throw PreferenceStoreError(QStringLiteral("%1 is not valid JSON: %2").arg(path, QString::fromUtf8(e.what())));
  }
  if (!values.is_object()) throw PreferenceStoreError(QStringLiteral("%1 does not hold a JSON object").arg(path));
  Members members;
  for (auto member = values.begin(); member != values.end(); ++member) {
    Json& value = *member;
    const bool texts = value.is_array() && std::all_of(value.begin(), value.end(),
                                                        [](const Json& item) { return item.is_string(); });
    if (texts) {
      put(members, member.key(), textListOf(value, [](const Json& item) -> std::string_view {
            return item.get_ref<const std::string&>();
          }));
    } else {
      put(members, member.key(), std::move(value));
    }
  }
  return members;
}

// The object member by member: keys and lists of texts are checked here, every other
// value by the parser. Nothing when the text is anything the scan does not take.
std::optional<PreferenceStore::Members> PreferenceStore::scanMembers(const std::shared_ptr<const QByteArray>& bytes) {
  const char* at = bytes->constData();
  const char* end = at + bytes->size();
  at = skipJsonSpace(at, end);
  if (at == end || *at != '{') return std::nullopt;
  at = skipJsonSpace(at + 1, end);
  Members members;
  if (at != end && *at == '}') {
    ++at;
  } else {
    while (true) {
      std::string key;
      if (!scanJsonString(at, end, &key)) return std::nullopt;
      at = skipJsonSpace(at, end);
      if (at == end || *at != ':') return std::nullopt;
      const char* valueStart = skipJsonSpace(at + 1, end);
      const char* valueEnd = endOfValue(valueStart, end);
      if (!valueEnd) return std::nullopt;
      const std::string_view text(valueStart, std::size_t(valueEnd - valueStart));
      std::optional<JsonTextList> list;
      if (*valueStart == '[') list = JsonTextList::fromJson(bytes, text);
      if (list) {
        // Only the list that makes the file long keeps the file's text; the others hold
        // their own, so that the file's text goes once that one list is written anew.
        put(members, std::move(key), text.size() * 2 > std::size_t(bytes->size()) ? std::move(*list) : list->detached());
      } else {
        try {
          put(members, std::move(key), Json::parse(text.begin(), text.end()));
        } catch (const Json::exception&) {
          return std::nullopt;
        }
      }
      at = skipJsonSpace(valueEnd, end);
      if (at == end) return std::nullopt;
      if (*at == '}') {
        ++at;
        break;
      }
      if (*at != ',') return std::nullopt;
      at = skipJsonSpace(at + 1, end);
    }
  }
  if (skipJsonSpace(at, end) != end) return std::nullopt;
  return members;
}

void PreferenceStore::put(Members& members, std::string key, StoredValue value) {
  const auto found = std::find_if(members.begin(), members.end(), [&key](const Member& m) { return m.key == key; });
  if (found != members.end()) {
    found->value = std::move(value);
  } else {
    members.push_back(Member{std::move(key), std::move(value)});
  }
}

const PreferenceStore::StoredValue* PreferenceStore::find(const QString& key) const {
  const std::string name = keyOf(key);
  const auto found = std::find_if(members_.begin(), members_.end(), [&name](const Member& m) { return m.key == name; });
  return found == members_.end() ? nullptr : &found->value;
}

bool PreferenceStore::contains(const QString& key) const { return find(key) != nullptr; }

void PreferenceStore::warnWrongKind(const QString& key, const char* expected) const {
  log.warning(QStringLiteral("Stored value of \"%1\" is not a %2; reading it as absent")
                  .arg(key, QString::fromLatin1(expected)));
}

// A stored value other than a list of texts; a list of texts reads as no value.
const Json* PreferenceStore::findJson(const QString& key) const {
  const StoredValue* value = find(key);
  if (!value) return nullptr;
  static const Json list = Json::array();
  const Json* json = std::get_if<Json>(value);
  return json ? json : &list;
}

std::optional<bool> PreferenceStore::getBool(const QString& key) const {
  const Json* value = findJson(key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) {
    warnWrongKind(key, "bool");
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<qint64> PreferenceStore::getInt(const QString& key) const {
  const Json* value = findJson(key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::uint64_t(INT64_MAX)) {
    return qint64(value->get<std::uint64_t>());
  }
  if (value->is_number_integer() && !value->is_number_unsigned()) return qint64(value->get<std::int64_t>());
  warnWrongKind(key, "whole number");
  return std::nullopt;
}

std::optional<double> PreferenceStore::getDouble(const QString& key) const {
  const Json* value = findJson(key);
  if (!value) return std::nullopt;
  // A whole number written by hand where a real is kept loses nothing by widening.
  if (!value->is_number()) {
    warnWrongKind(key, "real number");
    return std::nullopt;
  }
  return value->get<double>();
}

std::optional<QString> PreferenceStore::getString(const QString& key) const {
  const Json* value = findJson(key);
  if (!value) return std::nullopt;
  if (!value->is_string()) {
    warnWrongKind(key, "text");
    return std::nullopt;
  }
  return QString::fromStdString(value->get<std::string>());
}

const JsonTextList* PreferenceStore::findTextList(const QString& key, bool warn) const {
  const StoredValue* value = find(key);
  if (!value) return nullptr;
  const JsonTextList* list = std::get_if<JsonTextList>(value);
  if (!list && warn) warnWrongKind(key, "list of texts");
  return list;
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const {
  const JsonTextList* value = findTextList(key);
  if (!value) return std::nullopt;
  QStringList list;
  list.reserve(qsizetype(value->size()));
  value->forEach([&list](std::string_view text) { list << QString::fromUtf8(text.data(), qsizetype(text.size())); });
  return list;
}

void PreferenceStore::forEachText(const QString& key, const std::function<void(std::string_view)>& visit) const {
  const JsonTextList* value = findTextList(key);
  if (value) value->forEach(visit);
}

std::size_t PreferenceStore::textCount(const QString& key) const {
  const JsonTextList* value = findTextList(key, false);
  return value ? value->size() : 0;
}

void PreferenceStore::set(const QString& key, PreferenceValue value) {
  std::vector<PreferenceEdit> edits;
  edits.emplace_back(key, std::move(value));
  apply(std::move(edits));
}

void PreferenceStore::remove(const QString& key) { apply({{key, std::nullopt}}); }

void PreferenceStore::apply(std::vector<PreferenceEdit> edits) {
  // A copy costs little: lists of texts share their text, everything else is small.
  Members next = members_;
  for (auto& [key, value] : edits) {
    std::string name = keyOf(key);
    if (!value) {
      std::erase_if(next, [&name](const Member& m) { return m.key == name; });
      continue;
    }
    StoredValue stored = std::visit(
        [](auto&& v) -> StoredValue {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, QString>) {
            return Json(v.toStdString());
          } else if constexpr (std::is_same_v<V, QStringList>) {
            return textListOf(v, [](const QString& item) { return item.toStdString(); });
          } else if constexpr (std::is_same_v<V, Utf8TextList>) {
            return textListOf(v, [](const std::string& item) -> std::string_view { return item; });
          } else if constexpr (std::is_same_v<V, qint64>) {
            return Json(std::int64_t(v));
          } else {
            return Json(v);
          }
        },
        std::move(*value));
    put(next, std::move(name), std::move(stored));
  }
  writeFile(next);
  members_ = std::move(next);
  ++writes_;
}

void PreferenceStore::clear() {
  writeFile({});
  members_.clear();
  ++writes_;
}

void PreferenceStore::setTextList(const QString& key, JsonTextList list) {
  Members next = members_;
  put(next, keyOf(key), std::move(list));
  writeFile(next);
  members_ = std::move(next);
  ++writes_;
}

QCoro::Task<bool> PreferenceStore::setTextListInSlices(const QString& key, JsonTextList list, FileSync sync) {
  // Small enough to copy in well under a slice's time.
  constexpr std::size_t chunkBytes = 256 * 1024;
  const LifetimeGuard::Watch alive = guard_.watch();
  const std::uint64_t writesAtStart = writes_;
  const QString path = path_;
  Members next = members_;
  put(next, keyOf(key), std::move(list));
  // The pieces are taken first (the small members as their text, the lists as views of
  // `next`), so that the writing can stop between any two chunks.
  std::vector<std::string> owned;
  std::vector<std::pair<std::size_t, std::string_view>> pieces;  // index into owned, or the view itself
  constexpr std::size_t view = std::size_t(-1);
  forEachPiece(next, [&](std::string_view piece, bool lasting) {
    if (lasting) {
      pieces.emplace_back(view, piece);
    } else {
      owned.emplace_back(piece);
      pieces.emplace_back(owned.size() - 1, std::string_view());
    }
  });
  QSaveFile file(path);
  const auto fail = [&] { failToWrite(path, file.errorString()); };
  openReplacement(file, path);
  TimeSlice slice;
  for (const auto& [index, lasting] : pieces) {
    std::string_view text = index == view ? lasting : std::string_view(owned[index]);
    while (!text.empty()) {
      const std::string_view chunk = text.substr(0, chunkBytes);
      if (file.write(chunk.data(), qint64(chunk.size())) != qint64(chunk.size())) fail();
      text.remove_prefix(chunk.size());
      if (slice.spent()) {
        co_await slice.giveWay();
        // Nothing written yet replaces the file: the temporary one goes with `file`.
        if (!alive || writes_ != writesAtStart) co_return false;
      }
    }
  }
  if (!file.flush()) fail();
  // On the disk before the rename, so that the commit's own sync finds nothing left.
  const int error = co_await sync(int(file.handle()));
  if (!alive || writes_ != writesAtStart) co_return false;
  if (error != 0) failToWrite(path, QString::fromLocal8Bit(std::strerror(error)));
  if (!file.commit()) fail();
  members_ = std::move(next);
  ++writes_;
  co_return true;
}

template <class Visit>
void PreferenceStore::forEachPiece(const Members& members, Visit visit) {
  // The lists of texts come straight from their own text (`true`: the view stays valid
  // while `members` does): the history makes the file megabytes, and a copy of it would
  // count towards the process's peak. The layout is the JSON writer's with an indent of
  // two.
  if (members.empty()) visit("{}", true);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& member = members[i];
    visit(i == 0 ? "{\n  " : ",\n  ", true);
    visit(Json(member.key).dump() + ": ", false);
    if (const auto* list = std::get_if<JsonTextList>(&member.value)) {
      visit(list->json(), true);
    } else {
      visit(nestedJson(std::get<Json>(member.value)), false);
    }
  }
  visit(members.empty() ? "\n" : "\n}\n", true);
}

void PreferenceStore::writeFile(const Members& members) const {
  QSaveFile file(path_);
  const auto fail = [&] { failToWrite(path_, file.errorString()); };
  openReplacement(file, path_);
  forEachPiece(members, [&](std::string_view text, bool) {
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) fail();
  });
  if (!file.commit()) fail();
}

}  // namespace pelmora
