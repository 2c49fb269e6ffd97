/*
 * Copies received files from the history to a place the user picks, one entry or a whole
 * selection, then tells the user and, if the settings ask for it, removes the copied entries from
 * the history. Both actions are coroutines that wait on pickers and prompts. After each wait they
 * first check that the saver still exists, then look entries up again by id, because the history
 * may have changed. Copy and removal errors are logged and turned into notices, not thrown to the
 * caller.
 */
#include "ui/inbox/inbox_saver.h"

#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "platform/save_location_picker.h"
#include "transfer/history/available_save_path.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/receive/file_saver.h"
#include "transfer/receive/file_system_error.h"
#include "ui/inbox/inbox_entry_lookup.h"
#include "ui/inbox/inbox_prompts.h"
#include "ui/inbox/safe_file_copy.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <sys/stat.h>

namespace pelmora {

namespace {

const Logger log("InboxSaver");

QString failureText(const std::exception& error) {
  if (const auto* fileError = dynamic_cast<const FileSystemError*>(&error)) return fileError->text();
  return QString::fromUtf8(error.what());
}

// A path for which no last part is found, such as the root, is shown whole, so the notice never
// has an empty name.
QString folderName(const QString& folder) {
  const QString clean = QDir::cleanPath(folder);
  const QString name = FileSaver::nameOf(clean);
  return name.isEmpty() ? clean : name;
}

// Uses lstat, not stat, so a symbolic link counts as taken even when its target is gone. Any lstat
// error counts as absent.
bool entryExists(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

}  // namespace

InboxSaver::InboxSaver(Parts parts) : parts_(std::move(parts)) {}

// A sanitized name may hold a subfolder: "trip/a.jpg" in "/dl" gives the holder "/dl/trip".
// Without overwrite, findAvailableSavePath chooses the path; with it, the holder is created here
// and the name is kept as it is. Throws FileSystemError when the holder can't be made.
QString InboxSaver::resolveSaveTarget(const QString& fileName, bool overwrite, const QString& folder) {
  const QString safeName = FileSaver::sanitizeFileName(fileName);
  const QString subFolder = FileSaver::folderOf(safeName);
  const QString holder = subFolder == QLatin1String(".") ? folder : QDir(folder).filePath(subFolder);
  const QString name = FileSaver::nameOf(safeName);
  if (!overwrite) return findAvailableSavePath(holder, name);
  if (!QDir().mkpath(holder)) throw FileSystemError(QStringLiteral("Creation failed"), holder);
  return QDir(holder).filePath(name);
}

QStringList InboxSaver::existingNames(const QStringList& fileNames, const QString& folder) {
  QStringList names;
  for (const QString& fileName : fileNames) {
    // Must sanitize just as resolveSaveTarget does, or the names asked about would differ from
    // those written.
    const QString safeName = FileSaver::sanitizeFileName(fileName);
    if (entryExists(QDir(folder).filePath(safeName))) names << safeName;
  }
  return names;
}

QCoro::Task<> InboxSaver::saveEntry(QString id) {
  const LifetimeGuard::Watch alive = guard_.watch();
  const std::optional<HistoryEntry> offered = findHistoryEntry(parts_.history.state(), id);
  if (!offered) co_return;
  const std::optional<QString> chosen = co_await parts_.picker.pickSaveLocation(FileSaver::nameOf(offered->fileName));
  // The guard is tested before anything else, since members must not be touched once the saver is
  // gone.
  if (!alive || !chosen) co_return;
  // The dialog ran a while: the entry may have gone, or been replaced by a newer file.
  const std::optional<HistoryEntry> entry = findHistoryEntry(parts_.history.state(), id);
  if (!entry) co_return;
  SafeCopyResult copy;
  try {
    // The dialog already asked whether an existing file may be replaced.
    copy = copyFileSafely(parts_.history.historyEntryPath(*entry), *chosen, true);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Saving a received file failed"), failureText(error));
    notify(InboxNotice::error(failureText(error)));
    co_return;
  }
  notify(savedNotice(FileSaver::folderOf(copy.path), 1));
  // When source and target are the same file, the entry stays even if saved entries are to be
  // deleted.
  if (!parts_.settings.state().deleteSaved || copy.sameFile) co_return;
  try {
    parts_.history.removeEntry(id);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Removing a saved file from the inbox failed"), failureText(error));
    notify(InboxNotice::error(failureText(error)));
  }
}

// Canceled means a picker or prompt was dismissed, or the saver went away; finished means the run
// reached its end, even if some copies failed or no entry was left.
QCoro::Task<InboxSaver::SelectionOutcome> InboxSaver::saveSelected(QStringList ids) {
  const LifetimeGuard::Watch alive = guard_.watch();
  const std::vector<HistoryEntry> offered = findHistoryEntries(parts_.history.state(), ids);
  if (offered.empty()) co_return SelectionOutcome::finished;
  const std::optional<QString> folder = co_await parts_.picker.pickSaveFolder(parts_.saveButtonText);
  if (!alive) co_return SelectionOutcome::canceled;
  if (!folder) co_return SelectionOutcome::canceled;

  QStringList fileNames;
  for (const HistoryEntry& entry : findHistoryEntries(parts_.history.state(), ids)) fileNames << entry.fileName;
  const QStringList taken = existingNames(fileNames, *folder);
  bool overwrite = false;
  // With no view mounted there is nobody to ask, so overwrite stays false and existing files are
  // kept.
  if (!taken.isEmpty() && parts_.isMounted()) {
    const std::optional<bool> answer = co_await parts_.prompts.askOverwrite(taken);
    if (!alive || !answer) co_return SelectionOutcome::canceled;
    overwrite = *answer;
  }

  QSet<QString> copied;
  bool failed = false;
  int count = 0;
  // Each id is handled on its own: one that has gone is skipped, and a failed copy doesn't stop
  // the rest.
  for (const QString& id : ids) {
    const std::optional<HistoryEntry> entry = findHistoryEntry(parts_.history.state(), id);
    if (!entry) continue;
    try {
      const QString target = resolveSaveTarget(entry->fileName, overwrite, *folder);
      const SafeCopyResult copy = copyFileSafely(parts_.history.historyEntryPath(*entry), target, overwrite);
      ++count;
      // A file saved onto itself counts as saved but isn't put up for removal.
      if (!copy.sameFile) copied.insert(id);
    } catch (const std::exception& error) {
      log.warning(QStringLiteral("Saving a received file failed"), failureText(error));
      notify(InboxNotice::error(failureText(error)));
      failed = true;
    }
  }
  // If one of three copies fails, the user sees only the error, not a saved notice for the other
  // two; those two are still removed below when the setting is on.
  if (count > 0 && !failed) notify(savedNotice(*folder, count));
  if (parts_.settings.state().deleteSaved && !copied.isEmpty()) {
    try {
      parts_.history.removeWhere([&copied](const HistoryEntry& entry) { return copied.contains(entry.id); });
    } catch (const std::exception& error) {
      log.warning(QStringLiteral("Removing saved files from the inbox failed"), failureText(error));
      notify(InboxNotice::error(failureText(error)));
    }
  }
  co_return SelectionOutcome::finished;
}

// Notices are dropped while the view is unmounted; failures remain in the log.
void InboxSaver::notify(const InboxNotice& notice) const {
  if (parts_.notify && parts_.isMounted()) parts_.notify(notice);
}

// The text shows just the folder's short name, while the "Open" action gets the full cleaned path.
InboxNotice InboxSaver::savedNotice(const QString& folder, int count) const {
  const QString name = folderName(folder);
  UserText text = count == 1 ? UserText::fromKey(QStringLiteral("savedTo"), {{QStringLiteral("path"), name}})
                             : UserText::fromKey(QStringLiteral("savedToCount"), {{QStringLiteral("n"), QString::number(count)},
                                                                                {QStringLiteral("path"), name}});
  return InboxNotice{UserNotice{UserNotice::Kind::notice, std::move(text)}, QDir::cleanPath(folder)};
}

}  // namespace pelmora
