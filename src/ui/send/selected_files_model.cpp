/*
 * Mirrors the shared file selection as list rows and adds the card's view state: whether it is
 * expanded and how many pages are shown. Changes travel one way: remove and clear act on the
 * notifier, whose listener runs applyFiles, which updates files_ and signals the views. The grid
 * and preview flags are read from the settings on demand rather than stored here. Width questions
 * go to the layout functions, with the current row count where they need it.
 */
#include "ui/send/selected_files_model.h"

#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "ui/common/file_labels.h"
#include "ui/common/file_size_text.h"
#include "ui/send/selected_files_layout.h"

#include <numeric>

namespace pelmora {

namespace {

const Logger log("SendTab");

namespace layout = selected_files_layout;

}  // namespace

SelectedFilesModel::SelectedFilesModel(SelectedFilesModelDependencies dependencies, QObject* parent)
    : QAbstractListModel(parent), dependencies_(std::move(dependencies)), files_(dependencies_.files.state()) {
  filesListener_ = dependencies_.files.listen(
      [this](const SelectedFiles& previous, const SelectedFiles& next) { applyFiles(previous, next); });
  settingsListener_ = dependencies_.settings.listen([this](const SettingsState& previous, const SettingsState& next) {
    if (previous.uploadGridView != next.uploadGridView || previous.filePreviews != next.filePreviews) {
      emit settingsChanged();
    }
  });
  // The summary and the generic file label are texts of the current language.
  localeListener_ = LocaleSettings::instance().listen([this](AppLocale, AppLocale) {
    // An empty model has no first or last row to report, so dataChanged needs at least one;
    // filesChanged still goes out to refresh the summary.
    if (!files_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {ExtensionLabelRole});
    emit filesChanged();
  });
}

SelectedFilesModel::~SelectedFilesModel() = default;

int SelectedFilesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(files_.size()); }

QVariant SelectedFilesModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const CrossFile& file = files_[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case NameRole: return file.name;
    case PathRole: return file.path.value_or(QString());
    case IsImageRole: return file.fileType == FileType::image;
    case SizeRole: return file.size;
    case SizeTextRole: return formatFileSize(file.size);
    case SubtitleRole: {
      const auto folder = pickedFileFolderName(file.path);
      return folder ? fileSizeInText(file.size) + QStringLiteral(" • ") + *folder : formatFileSize(file.size);
    }
    case ExtensionLabelRole: return fileExtensionLabel(file.path, currentTranslations());
    default: return {};
  }
}

QHash<int, QByteArray> SelectedFilesModel::roleNames() const {
  return {{NameRole, "name"},           {PathRole, "path"},         {IsImageRole, "isImage"},
          {SizeRole, "size"},           {SizeTextRole, "sizeText"}, {SubtitleRole, "subtitle"},
          {ExtensionLabelRole, "extensionLabel"}};
}

// Files are only ever appended, removed or all taken out; anything else resets.
void SelectedFilesModel::applyFiles(const SelectedFiles& previous, const SelectedFiles& next) {
  Q_UNUSED(previous);
  const std::size_t before = files_.size();
  // The size test comes first: std::equal takes only the start of next and would read past its end
  // if next were shorter.
  const bool appended = next.size() > before && std::equal(files_.begin(), files_.end(), next.begin());
  if (next.empty() && before > 0) {
    // Row bounds are inclusive, and files_ must change between the begin and end calls, because
    // views expect the old rows before and the new ones after.
    beginRemoveRows({}, 0, int(before) - 1);
    files_ = next;
    endRemoveRows();
  } else if (appended) {
    beginInsertRows({}, int(before), int(next.size()) - 1);
    files_ = next;
    endInsertRows();
  } else if (next.size() + 1 == before) {
    // Walks to the first difference, then checks that the rest of next matches files_ shifted by
    // one. From A B C to A C it stops at 1 and compares C with files_[2], so row 1 is removed. If
    // A B C becomes A D, the tails D and C differ and the model resets.
    std::size_t removed = 0;
    while (removed < next.size() && files_[removed] == next[removed]) ++removed;
    if (std::equal(next.begin() + std::ptrdiff_t(removed), next.end(), files_.begin() + std::ptrdiff_t(removed) + 1)) {
      beginRemoveRows({}, int(removed), int(removed));
      files_ = next;
      endRemoveRows();
    } else {
      beginResetModel();
      files_ = next;
      endResetModel();
    }
  } else {
    beginResetModel();
    files_ = next;
    endResetModel();
  }
  emit filesChanged();
}

qint64 SelectedFilesModel::totalSize() const {
  // The qint64 seed sets the accumulator's type; a plain 0 would cut each partial sum down to int.
  return std::accumulate(files_.begin(), files_.end(), qint64(0),
                         [](qint64 sum, const CrossFile& file) { return sum + file.size; });
}

QString SelectedFilesModel::summary() const {
  return currentTranslations().fileCountWithSize({.n = qint64(files_.size()), .size = fileSizeInText(totalSize())});
}

void SelectedFilesModel::setExpanded(bool expanded) {
  // Expanding an already expanded card is still a change when more than one page is shown, since
  // it falls back to one page. Collapsing leaves pageCount_ as it is.
  if (expanded == expanded_ && (!expanded || pageCount_ == 1)) return;
  expanded_ = expanded;
  if (expanded) pageCount_ = 1;
  emit layoutStateChanged();
}

bool SelectedFilesModel::gridView() const { return dependencies_.settings.state().uploadGridView; }

bool SelectedFilesModel::filePreviews() const { return dependencies_.settings.state().filePreviews; }

void SelectedFilesModel::showMore() {
  // No upper limit is kept here; layout::shownCount clamps the result to the number of files.
  ++pageCount_;
  emit layoutStateChanged();
}

void SelectedFilesModel::toggleGridView() {
  try {
    // Nothing is set locally: gridView() reads the settings, and the settings listener emits
    // settingsChanged.
    dependencies_.settings.setUploadGridView(!gridView());
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("The view mode could not be stored"), QString::fromUtf8(error.what()));
  }
}

int SelectedFilesModel::hiddenCount(qreal width) const {
  return layout::hiddenCount(rowCount(), expanded_, gridView(), pageCount_, width);
}

int SelectedFilesModel::shownCount(qreal width) const {
  return layout::shownCount(rowCount(), gridView(), pageCount_, layout::gridColumns(width));
}

int SelectedFilesModel::gridColumns(qreal width) const { return layout::gridColumns(width); }

int SelectedFilesModel::stripSlots(qreal width) const { return layout::strip(rowCount(), width).slotCount; }

int SelectedFilesModel::stripShown(qreal width) const { return layout::strip(rowCount(), width).shown; }

int SelectedFilesModel::stripOverflow(qreal width) const { return layout::strip(rowCount(), width).overflow; }

void SelectedFilesModel::remove(const QString& path) {
  const SelectedFiles& current = dependencies_.files.state();
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (current[i].path == path) {
      // The index comes from the notifier's own list, the one removeAt works on. Returning at once
      // matters, since the removal can change the list being looped over; of two entries with the
      // same path only the first goes.
      dependencies_.files.removeAt(i);
      return;
    }
  }
}

void SelectedFilesModel::clear() {
  dependencies_.files.clear();
  setExpanded(false);
}

void SelectedFilesModel::open(const QString& path) {
  // Only what the user selected is opened.
  const auto selected = std::any_of(files_.begin(), files_.end(),
                                    [&](const CrossFile& file) { return file.path && *file.path == path; });
  // Files without a path report an empty string through PathRole, which must open nothing.
  if (selected && !path.isEmpty() && dependencies_.openFile) dependencies_.openFile(path);
}

void SelectedFilesModel::addFiles() {
  // From the empty card the view collapses first, so new files show in the strip.
  if (files_.empty()) setExpanded(false);
  pickFilesCaught();
}

// The caller drops the task, so no one could receive an exception; std::exception is caught and
// logged here.
QCoro::Task<> SelectedFilesModel::pickFilesCaught() {
  // The picker outlives a model torn down while its dialog is open.
  const auto pick = dependencies_.pickFiles;
  if (!pick) co_return;
  try {
    co_await pick();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Picking files failed"), QString::fromUtf8(error.what()));
  }
}

}  // namespace pelmora
