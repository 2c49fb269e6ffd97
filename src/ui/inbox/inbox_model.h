#pragma once

#include "core/lifetime_guard.h"
#include "core/models/device_type.h"
#include "core/notifier.h"
#include "transfer/history/history_tally.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "ui/common/frame_throttle.h"
#include "ui/inbox/inbox_groups.h"
#include "ui/inbox/inbox_list_models.h"
#include "ui/inbox/inbox_notice.h"
#include "ui/inbox/inbox_receive_card.h"
#include "ui/inbox/inbox_saver.h"
#include "ui/inbox/inbox_selection.h"

#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace pelmora {

class FavoritesService;
class FileClipboard;
class FileOpener;
class InboxPrompts;
class ReceiveController;
class ReceiveHistoryNotifier;
class ReceiveSessionNotifier;
class SaveLocationPicker;
class SettingsService;

// The inbox tab's state: the device chips and the remembered filter, the entries shown,
// the selection, the receive card, and every action on entries. Actions take an entry's
// id and look it up when they act, so an entry that went meanwhile is left alone and a
// file arriving at the front never turns an action onto another entry.
class InboxModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built with the program's services")
  Q_PROPERTY(pelmora::InboxEntriesModel* entries READ entries CONSTANT FINAL)
  Q_PROPERTY(pelmora::InboxGroupsModel* groups READ groups CONSTANT FINAL)
  Q_PROPERTY(pelmora::InboxSelection* selection READ selection CONSTANT FINAL)
  Q_PROPERTY(int selectedGroupIndex READ selectedGroupIndex NOTIFY filterChanged FINAL)
  Q_PROPERTY(int groupCount READ groupCount NOTIFY filterChanged FINAL)
  Q_PROPERTY(bool showAllDevicesChip READ showAllDevicesChip NOTIFY filterChanged FINAL)
  Q_PROPERTY(int totalUnread READ totalUnread NOTIFY filterChanged FINAL)
  Q_PROPERTY(bool markReadEnabled READ markReadEnabled NOTIFY filterChanged FINAL)
  Q_PROPERTY(bool empty READ empty NOTIFY filterChanged FINAL)
  Q_PROPERTY(bool passwordSet READ passwordSet NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool filePreviews READ filePreviews NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool gridView READ gridView NOTIFY settingsChanged FINAL)
  Q_PROPERTY(pelmora::InboxReceiveCard receiveCard READ receiveCard NOTIFY receiveCardChanged FINAL)
  Q_PROPERTY(bool mounted READ mounted WRITE setMounted NOTIFY mountedChanged FINAL)

 public:
  struct Parts {
    ReceiveHistoryNotifier& history;
    FavoritesService& favorites;
    SettingsService& settings;
    ReceiveSessionNotifier& session;
    Notifier<TransferProgressMap>& progress;
    InboxFilterMemory& filterMemory;
    DeviceType thisDeviceType;
    FileOpener& opener;
    FileClipboard& clipboard;
    SaveLocationPicker& picker;
    InboxPrompts& prompts;
    InboxNoticeSink notify;
    // Ends the receive session with this id when it is still the current one.
    std::function<void(const QString& sessionId)> cancelReceive;
    std::function<void()> dismissSnackBar;
    // Opens the inbox password dialog, which reads and stores the password itself.
    std::function<void()> openPasswordDialog = {};
  };

  explicit InboxModel(Parts parts, QObject* parent = nullptr);
  ~InboxModel() override;

  InboxEntriesModel* entries() { return &entries_; }
  InboxGroupsModel* groups() { return &groups_; }
  InboxSelection* selection() { return &selection_; }
  int selectedGroupIndex() const { return selectedGroup_; }
  int groupCount() const { return static_cast<int>(groupList_.size()); }
  bool showAllDevicesChip() const { return groupList_.size() != 1; }
  int totalUnread() const { return inboxTotalUnread(groupList_); }
  bool markReadEnabled() const;
  bool empty() const { return entries_.rowCount() == 0; }
  bool passwordSet() const;
  bool filePreviews() const;
  bool gridView() const;
  const InboxReceiveCard& receiveCard() const { return receiveCard_; }
  bool mounted() const { return mounted_; }
  // The view came or went; leaving the view tree ends selection mode.
  void setMounted(bool mounted);

  Q_INVOKABLE static int gridColumns(qreal availableWidth);
  Q_INVOKABLE static qreal gridCellSize(qreal availableWidth);

  // A tap on a chip (-1: all devices).
  Q_INVOKABLE void selectGroup(int index);
  Q_INVOKABLE void markVisibleRead();
  Q_INVOKABLE void openPasswordDialog();

  Q_INVOKABLE void openEntry(const QString& id);
  Q_INVOKABLE void longPressEntry(const QString& id);
  // A drag of the entry begins: in selection mode the entry joins the selection. Answers
  // what the drag carries, format to value: the entry's file first, then the other
  // selected files in the order chosen, with the ids under the window's own format so
  // the window never takes them back.
  Q_INVOKABLE QVariantMap dragStartEntry(const QString& id);
  Q_INVOKABLE void deleteEntry(const QString& id);
  Q_INVOKABLE void saveEntry(const QString& id);
  Q_INVOKABLE void shareEntry(const QString& id);
  Q_INVOKABLE void saveSelected();
  Q_INVOKABLE void shareSelected();
  Q_INVOKABLE void deleteSelected();
  Q_INVOKABLE void openFolder(const QString& folder);
  Q_INVOKABLE void cancelReceive(const QString& sessionId);

  // The receive card's cancel for the program's receive controller: only the session the
  // card was opened for ends, so a session that started meanwhile goes on.
  static std::function<void(const QString&)> receiveCanceller(ReceiveController& receive);

  // The home page's tab changed: leaving the inbox ends selection mode.
  void setInboxTabShown(bool shown);

  // The work of the asynchronous actions, to await where the caller needs their end.
  QCoro::Task<> saveSelectedNow();
  QCoro::Task<> deleteSelectedNow();
  QCoro::Task<> cancelReceiveNow(QString sessionId);

 signals:
  void filterChanged();
  void settingsChanged();
  void receiveCardChanged();
  void mountedChanged();
  // Selection mode began or ended; the home page hides its button meanwhile.
  void selectionModeChanged(bool active);

 private:
  // A history change: files that arrive reach the views once a frame, other changes
  // (marking, deleting) at once.
  void historyChanged();
  void applyHistory();
  // Groups and rows follow the history version `applied_` and the favorites; `step` is
  // what the history took since the rows were last made (nothing when it is unchanged,
  // none when it is no step).
  void regroup(const std::optional<HistoryListStep>& step);
  void selectionChanged();
  void receiveChanged();
  void rebuildReceiveCard();
  void notify(const InboxNotice& notice) const;
  void shareFiles(const std::vector<HistoryEntry>& entries, bool endsSelection);
  void queueHiddenSelectionCheck();

  Parts parts_;
  HistoryTally tally_;
  HistoryList applied_;
  InboxFilter filter_;
  QSet<QString> shownSelection_;
  QString cardSession_;
  FrameThrottle arrivals_;
  FrameThrottle cardSteps_;
  InboxEntriesModel entries_;
  InboxGroupsModel groups_;
  InboxSelection selection_;
  InboxSaver saver_;
  std::vector<InboxDeviceGroup> groupList_;
  int selectedGroup_ = InboxFilterMemory::allDevices;
  InboxReceiveCard receiveCard_;
  bool mounted_ = false;
  bool inboxShown_ = false;
  bool hiddenCheckQueued_ = false;
  std::vector<Subscription> subscriptions_;
  LifetimeGuard guard_;
};

}  // namespace pelmora
