#pragma once

#include "core/lifetime_guard.h"
#include "ui/inbox/inbox_notice.h"

#include <QCoro/QCoroTask>

#include <QStringList>

namespace pelmora {

class InboxPrompts;
class ReceiveHistoryNotifier;
class SaveLocationPicker;
class SettingsService;

// Saves copies of received files outside the inbox. Entries are found by id when the
// work reaches them, so an entry removed meanwhile is skipped, never another one. With
// "delete saved" on, an entry leaves the inbox only after its copy is complete, and
// never when the copy is the inbox file itself.
class InboxSaver {
 public:
  struct Parts {
    ReceiveHistoryNotifier& history;
    SettingsService& settings;
    SaveLocationPicker& picker;
    InboxPrompts& prompts;
    InboxNoticeSink notify;          // shows only while the inbox is on screen
    std::function<bool()> isMounted;
    QString saveButtonText;          // the folder dialog's confirm button
  };

  enum class SelectionOutcome { finished, canceled };

  explicit InboxSaver(Parts parts);

  QCoro::Task<> saveEntry(QString id);
  // `canceled` when the user stopped at a dialog: the selection stays.
  QCoro::Task<SelectionOutcome> saveSelected(QStringList ids);

  // Where a received name goes below `folder`: its safe sub-folders are created; with
  // `overwrite` the plain path, else the first free numbered name. Throws FileSystemError.
  static QString resolveSaveTarget(const QString& fileName, bool overwrite, const QString& folder);
  // The names resolveSaveTarget writes that already exist in `folder`, in order.
  static QStringList existingNames(const QStringList& fileNames, const QString& folder);

 private:
  void notify(const InboxNotice& notice) const;
  InboxNotice savedNotice(const QString& folder, int count) const;

  Parts parts_;
  LifetimeGuard guard_;
};

}  // namespace pelmora
