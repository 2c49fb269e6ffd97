#pragma once

#include "core/notifier.h"
#include "core/settings/settings_state.h"
#include "transfer/history/history_entry.h"
#include "transfer/history/history_list.h"
#include "transfer/history/history_tally.h"
#include "transfer/server/server_service.h"
#include "ui/common/frame_throttle.h"
#include "ui/home/home_destination_list.h"
#include "ui/home/home_tab.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace pelmora {

class UiHost;

// What the home page is built from: the services' states, and the operations it starts.
struct HomePageModelDependencies {
  UiHost& host;
  Notifier<std::optional<ServerState>>& server;
  Notifier<HistoryList>& history;
  Notifier<SettingsState>& settings;
  std::function<void(bool)> setGridView;
  // Starts one quick scan; nobody waits for it.
  std::function<void()> startQuickScan;
  // Stops the server and starts it again from the settings, then quick-scans; throws
  // when it cannot start.
  std::function<QCoro::Task<>()> restartServer;
  // The local files of a drop on the window, for the selection.
  std::function<void(QStringList)> addDroppedFiles;
  // The send and devices tabs' floating buttons; none until those tabs exist.
  std::function<void()> openUploadOptions = {};
  std::function<void()> openNearbyDevices = {};
  // What a tab's page pushed on its own is given besides `standalone` (its model).
  std::function<QVariantMap(HomeTab)> tabPageProperties = {};
};

// The home page's state: the selected tab (also published for other views), narrow or
// wide, the server-error indication, the inbox badge, the floating button of the tab,
// the restart question and the drop region's rules.
class HomePageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application makes the home page's model")
  Q_PROPERTY(int tab READ tabIndex NOTIFY tabChanged FINAL)
  Q_PROPERTY(int bottomBarIndex READ bottomBarIndex NOTIFY tabChanged FINAL)
  Q_PROPERTY(QString tabLabel READ tabLabel NOTIFY tabLabelChanged FINAL)
  // The rail's and the drawer's five destinations; the bottom bar's first three.
  Q_PROPERTY(pelmora::HomeDestinationList* navigationDestinations READ navigationDestinations CONSTANT FINAL)
  Q_PROPERTY(pelmora::HomeDestinationList* bottomBarDestinations READ bottomBarDestinations CONSTANT FINAL)
  Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged FINAL)
  Q_PROPERTY(bool narrow READ narrow NOTIFY narrowChanged FINAL)
  Q_PROPERTY(bool startupDone READ startupDone NOTIFY serverErrorChanged FINAL)
  Q_PROPERTY(bool serverError READ serverError NOTIFY serverErrorChanged FINAL)
  Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged FINAL)
  Q_PROPERTY(bool gridView READ gridView NOTIFY fabChanged FINAL)
  Q_PROPERTY(bool inboxSelectionActive READ inboxSelectionActive WRITE setInboxSelectionMode NOTIFY fabChanged FINAL)
  Q_PROPERTY(FabKind fabKind READ fabKind NOTIFY fabChanged FINAL)
  Q_PROPERTY(bool fabVisible READ fabVisible NOTIFY fabChanged FINAL)
  Q_PROPERTY(QString fabGlyph READ fabGlyph NOTIFY fabChanged FINAL)
  Q_PROPERTY(QString fabToolTip READ fabToolTip NOTIFY fabChanged FINAL)
  Q_PROPERTY(bool fabMirrored READ fabMirrored NOTIFY fabChanged FINAL)
  Q_PROPERTY(QString ownDragMimeType READ ownDragMimeType CONSTANT FINAL)
  Q_PROPERTY(int restartEntry READ restartEntry CONSTANT FINAL)

 public:
  enum FabKind { NoFab, UploadOptionsFab, ViewToggleFab, AddDeviceFab };
  Q_ENUM(FabKind)

  // The navigation's sixth entry, shown while the server is down.
  static constexpr int restartEntryIndex = 5;

  explicit HomePageModel(HomePageModelDependencies dependencies, QObject* parent = nullptr);
  ~HomePageModel() override;

  HomeTab tab() const { return homeTab_.state(); }
  int tabIndex() const { return indexOf(tab()); }
  int bottomBarIndex() const { return tabIndex() < bottomBarDestinations_.rowCount() ? tabIndex() : 0; }
  QString tabLabel() const { return homeTabLabel(tab()); }
  HomeDestinationList* navigationDestinations() { return &navigationDestinations_; }
  HomeDestinationList* bottomBarDestinations() { return &bottomBarDestinations_; }
  // The selected tab for other views (the inbox listens).
  Notifier<HomeTab>& homeTab() { return homeTab_; }

  qreal windowWidth() const { return windowWidth_; }
  void setWindowWidth(qreal width);
  bool narrow() const;

  bool startupDone() const { return startupDone_; }
  void setStartupDone();
  bool serverError() const { return startupDone_ && !dependencies_.server.state().has_value(); }
  int unreadCount() const { return shownUnread_; }
  bool gridView() const { return dependencies_.settings.state().gridView; }

  bool inboxSelectionActive() const { return inboxSelectionActive_; }
  void setInboxSelectionMode(bool active);

  FabKind fabKind() const;
  bool fabVisible() const { return fabKind() != NoFab; }
  QString fabGlyph() const;
  QString fabToolTip() const;
  bool fabMirrored() const { return fabKind() == ViewToggleFab && gridView(); }

  static QString ownDragMimeType();
  static int restartEntry() { return restartEntryIndex; }

  // Index 0..4 into the tabs; anything else is ignored. Switching to send from another
  // tab starts one quick scan.
  Q_INVOKABLE void selectTab(int index);
  // The rail's and the drawer's destinations; 5 is the restart entry. On narrow windows
  // settings and about open as pages of their own.
  Q_INVOKABLE void onDestinationSelected(int index, bool drawer);
  Q_INVOKABLE void pressFab();
  Q_INVOKABLE void restartServer();

  Q_INVOKABLE bool offersCopy(const QStringList& formats, const QList<QUrl>& urls) const;
  Q_INVOKABLE void drop(const QList<QUrl>& urls);
  // The files of the dropped URIs go to the selection. When nothing can be taken
  // because items failed, the pick-failed snack bar says so; an empty folder shows
  // nothing.
  QCoro::Task<> addDroppedUris(QList<QUrl> urls);

  // Asks with the danger sheet; only a confirmation restarts. Errors go to the error
  // snack bar.
  QCoro::Task<> restartServerWithConfirmation();

 signals:
  void tabChanged();
  void tabLabelChanged();
  void windowWidthChanged();
  void narrowChanged();
  void serverErrorChanged();
  void unreadCountChanged();
  void fabChanged();

 private:
  QCoro::Task<> pushTabPage(HomeTab tab);
  void updateUnread(const HistoryList& previous, const HistoryList& next);
  void showUnread();
  void showUnreadOnDestinations();
  void leaveTabsWithoutPlace();

  HomePageModelDependencies dependencies_;
  WritableNotifier<HomeTab> homeTab_{HomeTab::send};
  qreal windowWidth_ = 0;
  bool startupDone_ = false;
  bool inboxSelectionActive_ = false;
  HistoryTally unread_;
  HomeDestinationList navigationDestinations_{
      {HomeTab::inbox, HomeTab::send, HomeTab::devices, HomeTab::settings, HomeTab::about}};
  HomeDestinationList bottomBarDestinations_{{HomeTab::inbox, HomeTab::send, HomeTab::devices}};
  // The badge takes a burst of arrivals in steps, like the inbox's rows.
  int shownUnread_ = 0;
  FrameThrottle unreadSteps_{[this] { showUnread(); }};
  Subscription serverListener_;
  Subscription historyListener_;
  Subscription settingsListener_;
  Subscription localeListener_;
};

}  // namespace pelmora
