#pragma once

#include "core/models/cross_file.h"
#include "core/notifier.h"

#include <QSet>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace pelmora {

// The selection as each of its holders sees it: the send page, the selected files'
// model, a tap and the send it starts. Copies share one list, so a selection of tens of
// thousands is held once however many hold it; changing a shared list copies it first.
class SelectedFiles {
 public:
  using value_type = CrossFile;
  using const_iterator = std::vector<CrossFile>::const_iterator;

  SelectedFiles() = default;
  SelectedFiles(std::initializer_list<CrossFile> files)
      : files_(files.size() == 0 ? nullptr : std::make_shared<std::vector<CrossFile>>(files)) {}

  std::size_t size() const { return files_ ? files_->size() : 0; }
  bool empty() const { return size() == 0; }
  const CrossFile& operator[](std::size_t index) const { return (*files_)[index]; }
  const CrossFile& front() const { return files_->front(); }
  const CrossFile& back() const { return files_->back(); }
  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }

  // Room for `count` files; a shared list is copied into that room at once.
  void reserve(std::size_t count) {
    if (files_ && files_.use_count() > 1) {
      auto copy = std::make_shared<std::vector<CrossFile>>();
      copy->reserve(std::max(count, files_->size()));
      copy->insert(copy->end(), files_->begin(), files_->end());
      files_ = std::move(copy);
      return;
    }
    owned().reserve(count);
  }
  void push_back(CrossFile file) { owned().push_back(std::move(file)); }
  void erase(const_iterator at) {
    const auto index = at - begin();
    std::vector<CrossFile>& files = owned();
    files.erase(files.begin() + index);
  }

  friend bool operator==(const SelectedFiles& a, const SelectedFiles& b) {
    return a.files_ == b.files_ || a.list() == b.list();
  }

 private:
  const std::vector<CrossFile>& list() const {
    static const std::vector<CrossFile> none;
    return files_ ? *files_ : none;
  }
  std::vector<CrossFile>& owned() {
    if (!files_) {
      files_ = std::make_shared<std::vector<CrossFile>>();
    } else if (files_.use_count() > 1) {
      files_ = std::make_shared<std::vector<CrossFile>>(*files_);
    }
    return *files_;
  }

  std::shared_ptr<std::vector<CrossFile>> files_;
};

// The files chosen for sending, in the order they were added. Every name in the list is
// unique, and a path is never selected twice.
class SelectedFilesNotifier : public Notifier<SelectedFiles> {
 public:
  template <class Item>
  using Converter = std::function<QCoro::Task<CrossFile>(const Item&)>;

  // Converts each item and appends the new ones: a file whose path is already selected
  // is skipped, a name in use becomes "<base>-2", "-3", ... Names and paths are checked
  // against the selection as it is once every item is converted, so two batches that
  // overlap cannot give two files one name. A failing converter adds nothing of the
  // batch and its failure reaches the caller.
  template <class Item>
  QCoro::Task<> addFiles(std::vector<Item> items, Converter<Item> converter) {
    std::vector<CrossFile> converted;
    converted.reserve(items.size());
    for (const Item& item : items) {
      CrossFile file = co_await converter(item);
      converted.push_back(std::move(file));
    }
    SelectedFiles next = state();
    next.reserve(next.size() + converted.size());
    QSet<QString> names;
    QSet<QString> paths;
    for (const CrossFile& file : next) {
      names.insert(file.name);
      paths.insert(file.path.value_or(QString()));
    }
    for (CrossFile& file : converted) {
      if (acceptNewFile(file, names, paths)) next.push_back(std::move(file));
    }
    setState(std::move(next));
  }

  void clear();
  void removeAt(std::size_t index);

 private:
  // Gives the file a free name and records it; false when its path is already taken.
  static bool acceptNewFile(CrossFile& file, QSet<QString>& names, QSet<QString>& paths);
};

// A local file as a selection entry: its name, kind, length on disk and path. Throws
// std::runtime_error when the file does not exist.
QCoro::Task<CrossFile> crossFileFromPath(const QString& path);

}  // namespace pelmora
