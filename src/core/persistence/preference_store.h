#pragma once

#include "core/lifetime_guard.h"
#include "core/models/json_codec.h"
#include "core/persistence/json_text_list.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pelmora {

// The store cannot be read or a write could not be made durable.
class PreferenceStoreError : public std::runtime_error {
 public:
  explicit PreferenceStoreError(const QString& message);
};

// A list of texts already in UTF-8, the store's own form: a long list (the history)
// is then not held a second time in UTF-16 while the file is written.
using Utf8TextList = std::vector<std::string>;

// The five kinds the store keeps apart; a list of texts comes either way.
using PreferenceValue = std::variant<bool, qint64, double, QString, QStringList, Utf8TextList>;

// Brings what was written to an open file's descriptor to the disk without stopping the
// event loop: 0 when done, else the errno of the failure.
using FileSync = std::function<QCoro::Task<int>(int fd)>;

// One change of a batch: a value to write, or std::nullopt to remove the key.
using PreferenceEdit = std::pair<QString, std::optional<PreferenceValue>>;

// A flat key-value map kept as one JSON object in a file. Reads come from memory; each
// write replaces the whole file atomically (mode 0600) and touches memory only after
// the file was committed, so memory never runs ahead of the disk. Lists of texts are
// kept as their JSON text (see JsonTextList): the history makes the file megabytes.
class PreferenceStore {
 public:
  static constexpr const char* fileName = "preferences.json";

  // Reads <folder>/preferences.json (absent: empty store), creating the folder with
  // mode 0700. Throws PreferenceStoreError when the file exists but is unreadable.
  static std::unique_ptr<PreferenceStore> open(const QString& folder);

  const QString& filePath() const { return path_; }

  bool contains(const QString& key) const;
  // A value of another kind than asked for reads as absent, with a warning.
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;
  // Each text of a list of texts in the store's own UTF-8, without a copy of the list
  // (the history holds tens of thousands). Nothing when the key is absent or holds
  // another kind (with a warning, as getStringList).
  void forEachText(const QString& key, const std::function<void(std::string_view)>& visit) const;
  // How many texts the list under `key` holds; 0 when it holds no list of texts.
  std::size_t textCount(const QString& key) const;

  // Each throws PreferenceStoreError when the file write fails; memory is then unchanged.
  void set(const QString& key, PreferenceValue value);
  void remove(const QString& key);
  // Several changes in one file write: all or none land.
  void apply(std::vector<PreferenceEdit> edits);
  // Every key gone, in one file write.
  void clear();
  // A list of texts already in its JSON form (JsonTextList::Builder) under `key`.
  void setTextList(const QString& key, JsonTextList list);
  // The same written across turns of the event loop, a slice of the file at a time, the
  // file brought to the disk by `sync` before it replaces the old one: a long list then
  // never holds up the loop for the whole file. False, with nothing changed, when
  // another write of the store came first meanwhile (its file holds the newer state) or
  // the store went away. Throws PreferenceStoreError as the others do.
  QCoro::Task<bool> setTextListInSlices(const QString& key, JsonTextList list, FileSync sync);

 private:
  // A member of the stored object: a value as the JSON parser builds it, or a list of
  // texts as its JSON text. Copies of a text list share its text.
  using StoredValue = std::variant<Json, JsonTextList>;
  struct Member {
    std::string key;
    StoredValue value;
  };
  // In the file's order; a key read twice keeps its first place and its last value.
  using Members = std::vector<Member>;

  PreferenceStore(QString path, Members members);
  static Members membersOf(const std::shared_ptr<const QByteArray>& bytes, const QString& path);
  static std::optional<Members> scanMembers(const std::shared_ptr<const QByteArray>& bytes);
  static void put(Members& members, std::string key, StoredValue value);
  const StoredValue* find(const QString& key) const;
  const Json* findJson(const QString& key) const;
  const JsonTextList* findTextList(const QString& key, bool warn = true) const;
  void warnWrongKind(const QString& key, const char* expected) const;
  void writeFile(const Members& members) const;
  // The file's text for `members`, piece after piece; a view lives until the next.
  template <class Visit>
  static void forEachPiece(const Members& members, Visit visit);

  QString path_;
  Members members_;
  // Counts the writes, so that one written in slices learns that another came between.
  std::uint64_t writes_ = 0;
  LifetimeGuard guard_;
};

}  // namespace pelmora
