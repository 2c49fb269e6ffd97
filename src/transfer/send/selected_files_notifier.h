#pragma once

#include "core/models/cross_file.h"
#include "core/notifier.h"

#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace pelmora {

using SelectedFiles = std::vector<CrossFile>;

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
    SelectedFiles converted;
    for (const Item& item : items) {
      CrossFile file = co_await converter(item);
      converted.push_back(std::move(file));
    }
    SelectedFiles next = state();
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
