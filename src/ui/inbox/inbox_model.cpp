/*
 * Ties the inbox together: it listens to history, favorites, settings, the receive session and the
 * language, and turns them into rows, chips, a selection and a receive card. History changes run
 * through `applyHistory` to `regroup`, which rebuilds the chips, resolves the chosen one and then
 * updates the rows and the selection. `applied_`, `tally_`, `groupList_`, `selectedGroup_` and
 * `filter_` describe the same moment and must move together in that order. User actions change the
 * history or the selection and let the listeners bring the view up to date. Those that wait for an
 * answer run as coroutines and check that the model still lives.
 */
#include "ui/inbox/inbox_model.h"

#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "platform/file_clipboard.h"
#include "platform/file_opener.h"
#include "platform/safe_open_target.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/receive/file_system_error.h"
#include "transfer/receive/receive_controller.h"
#include "transfer/receive/receive_session_notifier.h"
#include "ui/common/display_text.h"
#include "ui/common/history_entry_subtitle.h"
#include "ui/home/drop_rules.h"
#include "ui/inbox/inbox_entry_lookup.h"
#include "ui/inbox/inbox_grid.h"
#include "ui/inbox/inbox_prompts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <cerrno>

namespace pelmora {

namespace {

const Logger log("InboxTab");

// Zero takes the plural text, and just that one is given the number as `n`.
UserText countText(const char* oneKey, const char* manyKey, qsizetype count) {
  if (count == 1) return UserText::fromKey(QLatin1String(oneKey));
  return UserText::fromKey(QLatin1String(manyKey), {{QStringLiteral("n"), QString::number(count)}});
}

// File errors bring a text that can be translated; others have just their message, read as UTF-8.
QString failureText(const std::exception& error) {
  if (const auto* fileError = dynamic_cast<const FileSystemError*>(&error)) return fileError->text();
  return QString::fromUtf8(error.what());
}

}  // namespace

// `tally_` and `applied_` start from the same history state, so the first step worked out against
// `applied_` fits what the tally has counted.
InboxModel::InboxModel(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      tally_(parts_.history.state()),
      applied_(parts_.history.state()),
      arrivals_([this] { applyHistory(); }),
      cardSteps_([this] { rebuildReceiveCard(); }),
      entries_(InboxEntryLook{[this](const HistoryEntry& entry) { return parts_.history.historyEntryPath(entry); },
                              [this](const QString& id) { return shownSelection_.contains(id); }}),
      saver_(InboxSaver::Parts{parts_.history, parts_.settings, parts_.picker, parts_.prompts,
                               [this](const InboxNotice& notice) { notify(notice); }, [this] { return mounted_; },
                               currentTranslations().saveLabel()}) {
  subscriptions_.push_back(parts_.history.listen([this](const auto&, const auto&) { historyChanged(); }));
  subscriptions_.push_back(parts_.favorites.listen([this](const auto&, const auto&) {
    // The history is unchanged here, so an empty step is passed: names and order of the chips are
    // redone, and the rows are compared in full only if the filter came out different.
    regroup(HistoryListStep{});
    rebuildReceiveCard();
  }));
  // Passes on just the settings read here. For the password it is its presence that counts, so
  // replacing one password by another sends nothing.
  subscriptions_.push_back(parts_.settings.listen([this](const SettingsState& previous, const SettingsState& next) {
    if (previous.filePreviews != next.filePreviews || previous.passwordHash.has_value() != next.passwordHash.has_value() ||
        previous.gridView != next.gridView) {
      emit settingsChanged();
    }
  }));
  subscriptions_.push_back(parts_.session.listen([this](const auto&, const auto&) { receiveChanged(); }));
  subscriptions_.push_back(parts_.progress.listen([this](const auto&, const auto&) { receiveChanged(); }));
  // Chip names, subtitles and the card's texts are in the current language.
  subscriptions_.push_back(LocaleSettings::instance().listen([this](AppLocale, AppLocale) {
    regroup(HistoryListStep{});
    // `regroup` reports rows whose sender's name changed; the subtitles depend on the language
    // too, so they are refreshed for the whole list.
    entries_.refreshRows([](const HistoryEntry&) { return true; }, {InboxEntriesModel::SubtitleRole});
    rebuildReceiveCard();
  }));

  // Reads the ids off the rows at the time of the call, in row order, so no second list has to be
  // kept in step.
  selection_.setShownIds([this] {
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(entries_.shown().size()));
    for (const HistoryEntry& entry : entries_.shown()) ids << entry.id;
    return ids;
  });
  connect(&selection_, &InboxSelection::selectedIdsChanged, this, &InboxModel::selectionChanged);
  connect(&selection_, &InboxSelection::activeChanged, this, &InboxModel::selectionModeChanged);
  connect(&selection_, &InboxSelection::entered, this, [this] {
    if (parts_.dismissSnackBar) parts_.dismissSnackBar();
  });
  // With no step given, `show` fills the rows from the whole history.
  regroup(std::nullopt);
  rebuildReceiveCard();
}

InboxModel::~InboxModel() = default;

// The index needs no check against the list: `regroup` sets both together, and a negative one
// means all devices.
bool InboxModel::markReadEnabled() const {
  if (selectedGroup_ < 0) return totalUnread() > 0;
  return groupList_[static_cast<std::size_t>(selectedGroup_)].unreadCount > 0;
}

bool InboxModel::passwordSet() const { return parts_.settings.state().passwordHash.has_value(); }
bool InboxModel::filePreviews() const { return parts_.settings.state().filePreviews; }
bool InboxModel::gridView() const { return parts_.settings.state().gridView; }

// The selection ends before the signal, so listeners to it find the selection already closed.
void InboxModel::setMounted(bool mounted) {
  if (mounted_ == mounted) return;
  mounted_ = mounted;
  if (!mounted_) selection_.exit();
  emit mountedChanged();
}

void InboxModel::setInboxTabShown(bool shown) {
  // Just the change from shown to hidden ends the selection; being told twice that the tab is
  // hidden does nothing more.
  const bool left = inboxShown_ && !shown;
  inboxShown_ = shown;
  if (left) selection_.exit();
}

int InboxModel::gridColumns(qreal availableWidth) { return InboxGridLayout::forWidth(availableWidth).columns; }
qreal InboxModel::gridCellSize(qreal availableWidth) { return InboxGridLayout::forWidth(availableWidth).cellSize; }

void InboxModel::historyChanged() {
  // Arrivals come as steps; anything else is the user's own change and shows at once,
  // together with arrivals still waiting.
  if (parts_.history.state().comesByStepFrom(applied_)) {
    arrivals_.request();
  } else {
    applyHistory();
  }
}

// Reached both directly and from `arrivals_`. If a direct call has already taken in the waiting
// arrivals, the later one finds the lists equal and stops here.
void InboxModel::applyHistory() {
  const HistoryList& next = parts_.history.state();
  if (next == applied_) return;
  // Worked out while `applied_` still holds the old list. The tally follows next, and `regroup`
  // comes last because it reads both.
  const std::optional<HistoryListStep> step = next.stepFrom(applied_);
  tally_.follow(step, next);
  applied_ = next;
  regroup(step);
}

void InboxModel::regroup(const std::optional<HistoryListStep>& step) {
  groupList_ = inboxGroups(tally_, parts_.favorites.state(), parts_.thisDeviceType,
                           currentTranslations().deviceTypeNames());
  // May use up the memory, and the result fits just the list built above, so the two are always
  // renewed as a pair.
  selectedGroup_ = parts_.filterMemory.resolve(groupList_);

  std::vector<InboxGroupRow> groupRows;
  QHash<QString, QString> names;
  for (std::size_t i = 0; i < groupList_.size(); ++i) {
    groupRows.push_back(InboxGroupRow{groupList_[i], static_cast<int>(i) == selectedGroup_});
    names.insert(inboxGroupKey(groupList_[i].fingerprint), groupList_[i].name);
  }
  groups_.setRows(std::move(groupRows));

  const InboxFilter filter = InboxFilter::of(groupList_, selectedGroup_);
  // Rows name their sender only while all devices are shown.
  entries_.setDeviceNames(selectedGroup_ < 0 ? std::optional(std::move(names)) : std::nullopt);
  // A step can be played only onto rows made with the same filter; after another choice the
  // visible entries are worked out anew. The names were set before this, so the first row of a new
  // sender finds its name when a view reads it.
  const QStringList gone = step && filter == filter_ ? entries_.applyStep(*step, filter, applied_)
                                                     : entries_.show(inboxVisibleEntries(applied_, groupList_, selectedGroup_));
  filter_ = filter;
  // Comes after the rows have changed, so the selection is given the new row count along with the
  // ids that left.
  selection_.shownChanged(entries_.rowCount(), gone);
  emit filterChanged();
  queueHiddenSelectionCheck();
}

void InboxModel::selectionChanged() {
  const QStringList& ids = selection_.selectedIds();
  const QSet<QString> now(ids.begin(), ids.end());
  // Ids in just one of the two sets: going from a, b to b, c flips a and c, while b needs no
  // report.
  const QSet<QString> flipped = (now - shownSelection_) | (shownSelection_ - now);
  // Stored before the rows are reported, because the selected role reads this set when views
  // respond to the signal.
  shownSelection_ = now;
  if (flipped.isEmpty()) return;
  entries_.refreshRows([&flipped](const HistoryEntry& entry) { return flipped.contains(entry.id); },
                       {InboxEntriesModel::SelectedRole});
}

// One check at most is pending; changes that arrive before it runs are covered by it.
void InboxModel::queueHiddenSelectionCheck() {
  if (hiddenCheckQueued_ || !selection_.holdsHiddenIds()) return;
  hiddenCheckQueued_ = true;
  // After the change has been drawn, like the views that showed it.
  QTimer::singleShot(0, this, [this] {
    hiddenCheckQueued_ = false;
    // Asked again, since the selection may have changed or the ids may have come back while the
    // check was waiting.
    if (selection_.holdsHiddenIds()) selection_.exit();
  });
}

void InboxModel::receiveChanged() {
  // A session that begins or ends shows at once; the steps of one session once a frame.
  const std::optional<ReceiveSessionState>& session = parts_.session.state();
  // No session gives an empty id, the same as `cardSession_` holds then, so its start and its end
  // both count as a change.
  const QString current = session ? session->sessionId : QString();
  if (current != cardSession_) {
    rebuildReceiveCard();
  } else {
    cardSteps_.request();
  }
}

void InboxModel::rebuildReceiveCard() {
  const std::optional<ReceiveSessionState>& session = parts_.session.state();
  const TransferProgress* progress = nullptr;
  // Recorded before the comparison of cards below, so `receiveChanged` knows the session even if
  // the card looks the same.
  cardSession_ = session ? session->sessionId : QString();
  if (session) {
    // Progress may not have an entry for the session yet; the card is then made with a null
    // pointer.
    const auto found = parts_.progress.state().find(session->sessionId);
    if (found != parts_.progress.state().end()) progress = &found->second;
  }
  InboxReceiveCard card = InboxReceiveCard::of(session, progress, parts_.favorites.state())
                              .withTexts(currentTranslations(), QDateTime::currentMSecsSinceEpoch());
  // An equal card sends no signal, so bindings on it are not evaluated for nothing.
  if (card == receiveCard_) return;
  receiveCard_ = std::move(card);
  emit receiveCardChanged();
}

// Without a mounted view the notice is dropped, not kept for later.
void InboxModel::notify(const InboxNotice& notice) const {
  if (mounted_ && parts_.notify) parts_.notify(notice);
}

// The index refers to the current `groupList_`, so it is remembered before `regroup` replaces that
// list. `regroup` then reads the choice back from the memory.
void InboxModel::selectGroup(int index) {
  selection_.exit();
  parts_.filterMemory.remember(groupList_, index);
  regroup(HistoryListStep{});
}

void InboxModel::markVisibleRead() {
  // Counted before marking: the change to the history can rebuild the groups, and their unread
  // counts would then no longer tell how many were marked.
  int count = 0;
  HistoryEntryTest test;
  if (selectedGroup_ < 0) {
    count = totalUnread();
    test = [](const HistoryEntry& entry) { return entry.unread; };
  } else {
    const InboxDeviceGroup& group = groupList_[static_cast<std::size_t>(selectedGroup_)];
    count = group.unreadCount;
    // Takes the fingerprint as a copy, because `group` refers into `groupList_`, which a rebuild
    // during `markRead` replaces.
    test = [fingerprint = group.fingerprint](const HistoryEntry& entry) {
      return entry.unread && entry.fingerprint == fingerprint;
    };
  }
  try {
    parts_.history.markRead(test);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Marking entries read failed"), failureText(error));
    notify(InboxNotice::error(failureText(error)));
    return;
  }
  // With nothing unread the call stays silent.
  if (count > 0) notify(InboxNotice::of(countText("markedAsRead", "markedAsReadCount", count)));
}

void InboxModel::openPasswordDialog() {
  if (parts_.openPasswordDialog) parts_.openPasswordDialog();
}

void InboxModel::openEntry(const QString& id) {
  // While entries are being selected, opening one means picking or dropping it, and no file is
  // opened.
  if (selection_.active()) {
    selection_.toggle(id);
    return;
  }
  const std::optional<HistoryEntry> entry = findHistoryEntry(parts_.history.state(), id);
  if (!entry) return;
  // The opener's answer does not matter: a file without a handler still counts as seen.
  parts_.opener.open(safeOpenTarget(parts_.history.historyEntryPath(*entry)));
  // Looked up again after opening, so an entry that has since gone or been read is left alone.
  const std::optional<HistoryEntry> now = findHistoryEntry(parts_.history.state(), id);
  if (!now || !now->unread) return;
  try {
    parts_.history.markRead([id](const HistoryEntry& e) { return e.id == id; });
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Marking an entry read failed"), failureText(error));
    notify(InboxNotice::error(failureText(error)));
  }
}

// An id no longer in the history is ignored, so a late press can't start a selection around
// nothing.
void InboxModel::longPressEntry(const QString& id) {
  if (!findHistoryEntry(parts_.history.state(), id)) return;
  if (selection_.active()) {
    selection_.add(id);
  } else {
    selection_.enter(id);
  }
}

// During a selection the dragged entry joins it and the whole selection is carried; otherwise it
// travels alone. Its own id goes in first and is skipped in the loop, so it isn't listed twice.
QVariantMap InboxModel::dragStartEntry(const QString& id) {
  const std::optional<HistoryEntry> entry = findHistoryEntry(parts_.history.state(), id);
  if (!entry) return {};
  QStringList ids{id};
  if (selection_.active()) {
    selection_.add(id);
    for (const QString& selected : selection_.selectedIds()) {
      if (selected != id) ids << selected;
    }
  }
  QStringList urls;
  QStringList carried;
  for (const HistoryEntry& dragged : findHistoryEntries(parts_.history.state(), ids)) {
    urls << QUrl::fromLocalFile(parts_.history.historyEntryPath(dragged)).toString();
    carried << dragged.id;
  }
  // The same drag is offered in two forms: file URLs, and the entry ids as one text with a line
  // break between them.
  return {{QString::fromLatin1(kFileUriMimeType), urls},
          {QString::fromLatin1(kOwnDragMimeType), carried.join(u'\n')}};
}

void InboxModel::deleteEntry(const QString& id) {
  try {
    // False means that nothing was removed, so no notice claims a deletion.
    if (!parts_.history.removeEntry(id)) return;
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Deleting an entry failed"), failureText(error));
    notify(InboxNotice::error(failureText(error)));
    return;
  }
  notify(InboxNotice::of(UserText::fromKey(QStringLiteral("deletedPermanently"))));
}

void InboxModel::saveEntry(const QString& id) {
  // The lambda captures nothing and gets the task as a parameter. Parameters live in the
  // coroutine's frame, while captures would be gone with the temporary lambda at the first
  // suspension. An exception ends in the log here, as nobody awaits the result.
  [](QCoro::Task<> work) -> QCoro::Task<> {
    try {
      co_await std::move(work);
    } catch (const std::exception& error) {
      log.warning(QStringLiteral("Saving a received file failed"), failureText(error));
    }
  }(saver_.saveEntry(id));
}

void InboxModel::shareEntry(const QString& id) {
  const std::optional<HistoryEntry> entry = findHistoryEntry(parts_.history.state(), id);
  if (entry) shareFiles({*entry}, false);
}

void InboxModel::shareSelected() {
  const std::vector<HistoryEntry> entries = findHistoryEntries(parts_.history.state(), selection_.selectedIds());
  // The selected ids may have left the history; with none found there is nothing to share, and the
  // selection ends.
  if (entries.empty()) {
    selection_.exit();
    return;
  }
  shareFiles(entries, true);
}

// Files missing on disk are left out without a word as long as one is there. If none is, the error
// names the first missing path.
void InboxModel::shareFiles(const std::vector<HistoryEntry>& entries, bool endsSelection) {
  QStringList paths;
  QString firstMissing;
  for (const HistoryEntry& entry : entries) {
    const QString path = parts_.history.historyEntryPath(entry);
    if (QFileInfo(path).isFile()) {
      paths << path;
    } else if (firstMissing.isEmpty()) {
      firstMissing = path;
    }
  }
  // Ends the selection before the outcome is known, so it closes on an error too.
  if (endsSelection) selection_.exit();
  if (paths.isEmpty()) {
    notify(InboxNotice::error(FileSystemError::fromErrno(QStringLiteral("Cannot open file"), firstMissing, ENOENT).text()));
    return;
  }
  parts_.clipboard.putFiles(paths);
  notify(InboxNotice::of(UserText::fromKey(QStringLiteral("copiedToClipboard"))));
}

void InboxModel::saveSelected() { saveSelectedNow(); }

QCoro::Task<> InboxModel::saveSelectedNow() {
  // Lets the code after a `co_await` find out whether this object still exists; members may be
  // touched there only if it does.
  const LifetimeGuard::Watch alive = guard_.watch();
  // A copy, so that changes to the selection during the wait don't alter what is saved.
  const QStringList ids = selection_.selectedIds();
  try {
    if (findHistoryEntries(parts_.history.state(), ids).empty()) {
      selection_.exit();
      co_return;
    }
    const InboxSaver::SelectionOutcome outcome = co_await saver_.saveSelected(ids);
    // `alive` is tested first, as the selection is a member. An outcome other than `finished`
    // keeps the selection for another try.
    if (alive && outcome == InboxSaver::SelectionOutcome::finished) selection_.exit();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Saving the selection failed"), failureText(error));
  }
}

void InboxModel::deleteSelected() { deleteSelectedNow(); }

QCoro::Task<> InboxModel::deleteSelectedNow() {
  const LifetimeGuard::Watch alive = guard_.watch();
  // The number the user confirms and the entries removed afterwards both come from this copy, even
  // if the selection changes while the prompt is open.
  const QStringList copied = selection_.selectedIds();
  if (copied.isEmpty()) co_return;
  try {
    const bool confirmed = co_await parts_.prompts.confirmDeleteSelected(static_cast<int>(copied.size()));
    if (!alive || !confirmed) co_return;
    const QSet<QString> ids(copied.begin(), copied.end());
    // A failed removal is caught here, where the model is known to be alive and can show a notice.
    // The outer handler also covers the wait for the prompt, so it uses no members and just logs.
    // After a failure the selection stays.
    try {
      parts_.history.removeWhere([&ids](const HistoryEntry& entry) { return ids.contains(entry.id); });
    } catch (const std::exception& error) {
      log.warning(QStringLiteral("Deleting the selection failed"), failureText(error));
      notify(InboxNotice::error(failureText(error)));
      co_return;
    }
    notify(InboxNotice::of(countText("deletedPermanently", "deletedPermanentlyCount", ids.size())));
    selection_.exit();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Deleting the selection failed"), failureText(error));
  }
}

void InboxModel::openFolder(const QString& folder) { parts_.opener.open(folder); }

void InboxModel::cancelReceive(const QString& sessionId) { cancelReceiveNow(sessionId); }

// The id is taken by value because a reference could dangle once the coroutine is suspended and
// the caller has returned.
QCoro::Task<> InboxModel::cancelReceiveNow(QString sessionId) {
  const LifetimeGuard::Watch alive = guard_.watch();
  // A request for a session other than the one on the card is dropped without a prompt.
  if (!receiveCard_.present || receiveCard_.sessionId != sessionId) co_return;
  // Copied before the prompt, since the card may be rebuilt for another session while it is open.
  const QString name = receiveCard_.senderName;
  try {
    const bool confirmed = co_await parts_.prompts.confirmCancelReceive(name, sessionId);
    if (!alive || !confirmed) co_return;
    notify(InboxNotice::of(UserText::fromKey(QStringLiteral("senderUploadCanceled"), {{QStringLiteral("name"), name}})));
    if (parts_.cancelReceive) parts_.cancelReceive(sessionId);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Canceling the receive session failed"), failureText(error));
  }
}

// The function returned holds a reference to `receive`, which must outlive it.
std::function<void(const QString&)> InboxModel::receiveCanceller(ReceiveController& receive) {
  return [&receive](const QString& sessionId) {
    const ReceiveSessionState* session = receive.session();
    // The session may have ended or given way to another before the call arrives; the id keeps a
    // late request from hitting the wrong one.
    if (!session || session->sessionId != sessionId) return;
    // A transfer under way is canceled as the receiver; in any other status the session is just
    // closed.
    if (session->status == SessionStatus::sending) {
      receive.cancelByReceiver();
    } else {
      receive.closeSession(sessionId);
    }
  };
}

}  // namespace pelmora
