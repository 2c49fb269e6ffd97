/*
 * Keeps names and paths unique as files join the selection, and turns local paths into selection
 * entries. Changes are made on a copy of the state and take effect through setState.
 */
#include "transfer/send/selected_files_notifier.h"

#include "transfer/receive/file_saver.h"

#include <QFileInfo>

#include <stdexcept>

namespace pelmora {

bool SelectedFilesNotifier::acceptNewFile(CrossFile& file, QSet<QString>& names, QSet<QString>& paths) {
  const QString path = file.path.value_or(QString());
  if (paths.contains(path)) return false;
  QString name = file.name;
  // Each try numbers the original name, not the previous try: with the plain name and number 2
  // taken, the loop ends at n = 3.
  for (int n = 2; names.contains(name); ++n) name = FileSaver::numberedFileName(file.name, n);
  file.name = name;
  names.insert(name);
  paths.insert(path);
  return true;
}

void SelectedFilesNotifier::clear() { setState({}); }

void SelectedFilesNotifier::removeAt(std::size_t index) {
  SelectedFiles next = state();
  if (index >= next.size()) return;
  next.erase(next.begin() + std::ptrdiff_t(index));
  setState(std::move(next));
}

QCoro::Task<CrossFile> crossFileFromPath(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) throw std::runtime_error(QStringLiteral("No such file: %1").arg(path).toStdString());
  CrossFile file;
  file.name = fileNameOfPath(path);
  file.fileType = fileTypeOf(file.name);
  file.size = info.size();
  file.path = path;
  co_return file;
}

}  // namespace pelmora
