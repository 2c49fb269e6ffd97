#pragma once

#include "core/subscription.h"
#include "ui/common/route_list_model.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;

namespace pelmora {

// What a page, sheet or dialog was closed with; nothing when it was dismissed.
using RouteResult = std::optional<QVariant>;

struct SnackBarAction {
  QString label;
  std::function<void()> onPressed;
};

enum class SnackBarColours { standard, error };

// The one full form of a snack bar message.
struct SnackBarRequest {
  QString text;
  QString glyph;
  std::optional<SnackBarAction> action;
  bool showCloseIcon = false;
  SnackBarColours colours = SnackBarColours::standard;
  std::chrono::milliseconds duration{4000};
};

// When a snack bar's time is up; tests move it on by hand.
class SnackBarTimer {
 public:
  virtual ~SnackBarTimer() = default;
  virtual void start(std::chrono::milliseconds duration, std::function<void()> onTimeout) = 0;
  virtual void stop() = 0;
};

std::unique_ptr<SnackBarTimer> makeQtSnackBarTimer();

// The shell's one navigator and messenger: pages on a stack, sheets and dialogs above
// them, one snack bar at a time. Views and the engine's prompts open routes here and
// await what they were closed with; the application root presents them. While no root
// is mounted nothing opens and every wait ends at once without a result.
class UiHost : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application makes the one host")
  Q_PROPERTY(bool mounted READ isMounted NOTIFY mountedChanged FINAL)
  Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY rightToLeftChanged FINAL)
  Q_PROPERTY(int routeCount READ routeCount NOTIFY routesChanged FINAL)
  Q_PROPERTY(QAbstractItemModel* routes READ routes CONSTANT FINAL)
  Q_PROPERTY(bool snackBarVisible READ snackBarVisible NOTIFY snackBarChanged FINAL)
  Q_PROPERTY(QString snackBarText READ snackBarText NOTIFY snackBarChanged FINAL)
  Q_PROPERTY(QString snackBarGlyph READ snackBarGlyph NOTIFY snackBarChanged FINAL)
  Q_PROPERTY(QString snackBarActionLabel READ snackBarActionLabel NOTIFY snackBarChanged FINAL)
  Q_PROPERTY(bool snackBarShowsClose READ snackBarShowsClose NOTIFY snackBarChanged FINAL)
  Q_PROPERTY(bool snackBarIsError READ snackBarIsError NOTIFY snackBarChanged FINAL)

 public:
  enum RouteKind { Page, Sheet, Dialog };
  Q_ENUM(RouteKind)
  enum Transition { Slide, Fade, NoTransition };
  Q_ENUM(Transition)

  static constexpr std::chrono::milliseconds errorSnackBarDuration{10000};
  static constexpr std::chrono::milliseconds noticeSnackBarDuration{4000};
  static constexpr std::chrono::milliseconds fadeDuration{300};

  explicit UiHost(std::unique_ptr<SnackBarTimer> timer = makeQtSnackBarTimer(), QObject* parent = nullptr);
  ~UiHost() override;

  bool isMounted() const { return mounted_; }
  // The root sets it once loaded; tearDown clears it.
  void setMounted(bool mounted);
  // Closes every route without a result and shows nothing more.
  void tearDown();

  bool rightToLeft() const { return rightToLeft_; }

  // The one way to open a route: `source` is a component or a file's URL. Answers the
  // route's id, -1 when nothing is mounted. `onClosed` hears the result (undefined when
  // dismissed).
  Q_INVOKABLE int open(pelmora::UiHost::RouteKind kind, const QVariant& source, const QVariantMap& properties = {},
                       pelmora::UiHost::Transition transition = Slide, const QJSValue& onClosed = QJSValue());
  // The same, awaited until the route is closed. A view model handed in goes once the
  // route's view has played its exit and the caller has run on from its wait: the caller
  // may read it right after the wait, but not after awaiting anything else.
  QCoro::Task<RouteResult> pushPage(QVariant source, QVariantMap properties = {}, Transition transition = Slide,
                                    std::unique_ptr<QObject> viewModel = {});
  QCoro::Task<RouteResult> openSheet(QVariant source, QVariantMap properties = {},
                                     std::unique_ptr<QObject> viewModel = {});
  QCoro::Task<RouteResult> openDialog(QVariant source, QVariantMap properties = {},
                                      std::unique_ptr<QObject> viewModel = {});

  // Closes the route and every route above it; those above are dismissed. An invalid or
  // undefined result is no result.
  Q_INVOKABLE void closeRoute(int id, const QVariant& result = QVariant());
  // The top route; false when only the home page is left.
  Q_INVOKABLE bool closeCurrentRoute(const QVariant& result = QVariant());
  Q_INVOKABLE void closeAllRoutes();
  // Closes that route alone without a result; the routes above it stay open. A view
  // whose subject is gone withdraws itself this way, whatever was opened over it.
  Q_INVOKABLE void withdrawRoute(int id);
  // The view of a closed route has played its exit: its item may go.
  Q_INVOKABLE void routeExited(int id);
  int routeCount() const { return static_cast<int>(routes_.size()); }
  QAbstractItemModel* routes() { return &routeList_; }
  std::optional<RouteKind> topRouteKind() const;

  // The newest message replaces the visible one at once; there is no queue.
  void showAppSnackBar(SnackBarRequest request);
  Q_INVOKABLE void showErrorSnackBar(const QString& text);
  Q_INVOKABLE void showNoticeSnackBar(const QString& text);
  void showNoticeSnackBar(const QString& text, SnackBarAction action);
  Q_INVOKABLE void triggerSnackBarAction();
  Q_INVOKABLE void dismissSnackBar();

  bool snackBarVisible() const { return snack_.has_value(); }
  QString snackBarText() const { return snack_ ? snack_->text : QString(); }
  QString snackBarGlyph() const { return snack_ ? snack_->glyph : QString(); }
  QString snackBarActionLabel() const { return snack_ && snack_->action ? snack_->action->label : QString(); }
  bool snackBarShowsClose() const { return snack_ && snack_->showCloseIcon; }
  bool snackBarIsError() const { return snack_ && snack_->colours == SnackBarColours::error; }

  // The Select key: the focused control acts as if tapped (Space is its key press).
  Q_INVOKABLE void activateFocusedControl(QQuickItem* item);

 signals:
  void mountedChanged();
  void rightToLeftChanged();
  void routesChanged();
  void snackBarChanged();
  void routeClosed(int id);
  // Ctrl+Q; the exit routine listens.
  void quitRequested();

 private:
  struct Wait;
  struct Route {
    int id;
    RouteKind kind;
    QJSValue onClosed;
    std::shared_ptr<Wait> wait;
  };
  struct Awaiter;

  QCoro::Task<RouteResult> openAndWait(RouteKind kind, QVariant source, QVariantMap properties, Transition transition,
                                       std::unique_ptr<QObject> viewModel);
  void finish(Route route, RouteResult result, const QVariant& given);

  std::unique_ptr<SnackBarTimer> timer_;
  std::vector<Route> routes_;
  RouteListModel routeList_;
  std::optional<SnackBarRequest> snack_;
  int lastRouteId_ = 0;
  bool mounted_ = false;
  bool rightToLeft_ = false;
  Subscription localeListener_;
};

}  // namespace pelmora
