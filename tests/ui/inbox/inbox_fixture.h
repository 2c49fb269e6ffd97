/*
 * Sets up a working inbox in a temporary folder: the program's container on top, notifiers the
 * test can set, and fakes for the dialogs and the desktop. `parts()` and `saverParts()` wire these
 * into a model or a saver, whose callbacks write back into the fixture's lists, so the fixture
 * must outlive whatever is built from it. A test usually calls `receive` first, acts on the model,
 * then reads the recorded questions, opened paths and notices.
 */
#pragma once

#include "core/container/app_container.h"
#include "core/container/block_on.h"
#include "core/favorites/favorites_service.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "platform/file_clipboard.h"
#include "platform/file_opener.h"
#include "platform/save_location_picker.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/receive/receive_session_notifier.h"
#include "ui/inbox/inbox_model.h"
#include "ui/inbox/inbox_prompts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

namespace pelmora {

// The person at the dialogs: answers queued by the test, questions recorded.
struct ScriptedDialogs : SaveLocationPicker, InboxPrompts {
  // One queue for the file dialog and the folder dialog, used up in the order they ask. When it is
  // empty the dialog counts as cancelled.
  std::deque<std::optional<QString>> locations;
  std::deque<std::optional<bool>> overwriteAnswers;
  // Unlike the queues, these two answers are not used up: they hold until the test changes them.
  bool confirmDelete = true;
  bool confirmCancel = true;
  QStringList suggestedNames;
  QList<QStringList> overwriteQuestions;
  int folderQuestions = 0;

  // Never suspends, so the answer is ready as soon as the call returns and no event loop is
  // needed.
  QCoro::Task<std::optional<QString>> pickSaveLocation(const QString& suggestedName) override {
    suggestedNames << suggestedName;
    co_return next(locations);
  }
  QCoro::Task<std::optional<QString>> pickSaveFolder(const QString&) override {
    ++folderQuestions;
    co_return next(locations);
  }
  QCoro::Task<std::optional<bool>> askOverwrite(const QStringList& names) override {
    overwriteQuestions << names;
    // Without a queued answer the question is closed unanswered, which is not the same as
    // answering false.
    if (overwriteAnswers.empty()) co_return std::nullopt;
    const std::optional<bool> answer = overwriteAnswers.front();
    overwriteAnswers.pop_front();
    co_return answer;
  }
  QCoro::Task<bool> confirmDeleteSelected(int) override { co_return confirmDelete; }
  QCoro::Task<bool> confirmCancelReceive(const QString&, const QString&) override { co_return confirmCancel; }

 private:
  static std::optional<QString> next(std::deque<std::optional<QString>>& queue) {
    if (queue.empty()) return std::nullopt;
    // Copied out first, since pop_front destroys the element.
    std::optional<QString> value = queue.front();
    queue.pop_front();
    return value;
  }
};

// The desktop's side: what was opened and what went to the clipboard. `onOpen` runs
// while the opener is still busy.
struct RecordingDesktop : FileOpener, FileClipboard {
  QStringList opened;
  QList<QStringList> clipboard;
  std::function<void()> onOpen;

  bool open(const QString& path) override {
    // Recorded before the hook runs, so `onOpen` can already see the path.
    opened << path;
    if (onOpen) onOpen();
    return true;
  }
  void putFiles(const QStringList& paths) override { clipboard << paths; }
};

// A support folder of its own with the program's container over it, and an inbox model
// wired to fakes only where a person or the desktop would answer.
struct InboxFixture {
  // Declared first and therefore destroyed last: the folder is still there while the container and
  // the notifiers go.
  QTemporaryDir dir;
  std::unique_ptr<AppContainer> container;
  ReceiveSessionNotifier session;
  TransferProgressNotifier progress;
  // Kept here and not in the model, so a second model built from the same fixture finds the filter
  // the first one left.
  InboxFilterMemory filterMemory;
  ScriptedDialogs dialogs;
  RecordingDesktop desktop;
  std::vector<InboxNotice> notices;
  QStringList canceledSessions;
  int snackBarsDismissed = 0;

  InboxFixture() {
    auto persistence = blockOn(PersistenceService::init(PersistenceStartup{dir.path(), {}, {}, {}, {}}));
    container = std::make_unique<AppContainer>(AppContainerOverrides{
        .persistence = persistence, .deviceRawInfo = readDeviceRawInfo(), .commandLineArgs = {}, .dynamicColors = {}});
    // The path comes from the container's persistence, so this can only follow the container's
    // creation.
    QDir().mkpath(inbox());
  }

  ReceiveHistoryNotifier& history() { return container->get<ReceiveHistoryNotifier>(); }
  SettingsService& settings() { return container->settings(); }
  FavoritesService& favorites() { return container->favorites(); }
  QString inbox() const { return container->persistence().defaultDestination(); }
  // Lies beside the inbox in the same temporary folder and is created on each call if need be.
  // Without a name the folder itself is returned.
  QString outside(const QString& name = QString()) const {
    const QString folder = dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(folder);
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
  }

  // `desktop` and `dialogs` are passed twice each because each fake implements two interfaces. The
  // list is positional, so its order must follow the fields of Parts.
  InboxModel::Parts parts() {
    return InboxModel::Parts{history(),
                             favorites(),
                             settings(),
                             session,
                             progress,
                             filterMemory,
                             DeviceType::linux,
                             desktop,
                             desktop,
                             dialogs,
                             dialogs,
                             [this](const InboxNotice& notice) { notices.push_back(notice); },
                             [this](const QString& id) { canceledSessions << id; },
                             [this] { ++snackBarsDismissed; },
                             {}};
  }

  InboxSaver::Parts saverParts() {
    return InboxSaver::Parts{history(), settings(), dialogs, dialogs,
                             [this](const InboxNotice& notice) { notices.push_back(notice); }, [] { return true; },
                             QStringLiteral("Save")};
  }

  // A file received from `fingerprint`: on disk in the inbox and in the history (front).
  QString receive(const QString& name, const QByteArray& content = "content",
                  std::optional<QString> fingerprint = QStringLiteral("fp-a"),
                  std::optional<QString> alias = QStringLiteral("Alice")) {
    const QString path = QDir(inbox()).filePath(name);
    // The name may carry a subfolder: "sub/a.txt" needs "sub" created before the file can be
    // opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    file.close();
    history().addEntry(ReceivedFileRecord{name, FileType::other, content.size(), fingerprint, alias});
    // New entries go to the front, so the front one is the entry just added.
    return history().state().front().id;
  }

  // A missing file and an empty one both give an empty array; use filesBelow to tell them apart.
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Every name below `folder`, hidden ones too, relative and sorted.
  static QStringList filesBelow(const QString& folder) {
    QStringList names;
    // Hidden files are listed too, so a temporary file left behind by a copy would make a
    // comparison fail.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) names << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so the names are sorted to compare with a fixed list.
    names.sort();
    return names;
  }

  QList<UserNotice::Kind> noticeKinds() const {
    QList<UserNotice::Kind> kinds;
    for (const InboxNotice& notice : notices) kinds << notice.notice.kind;
    return kinds;
  }
};

}  // namespace pelmora
