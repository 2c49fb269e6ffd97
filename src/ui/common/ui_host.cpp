/*
 * Keeps the stack of open pages, sheets and dialogs and the one snack bar, and lets coroutines
 * wait for a route's result. open() enters a route twice: in routes_, which holds the open routes
 * from bottom to top, and as a row in routeList_. Closing takes it out of routes_ at once, but its
 * row is only marked until routeExited() removes it. Each route shares a Wait with its waiting
 * coroutine, and finish() completes it. While the host is not mounted, routes are refused and
 * snack bars dropped.
 */
#include "ui/common/ui_host.h"

#include "l10n/locale_settings.h"
#include "ui/common/glyph.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>

namespace pelmora {

namespace {

class QtSnackBarTimer : public SnackBarTimer {
 public:
  QtSnackBarTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // The callback is moved out before it runs, because dismissing the snack bar from it calls
      // stop(), which clears onTimeout_ and would destroy the function in mid-call.
      if (onTimeout_) std::exchange(onTimeout_, nullptr)();
    });
  }
  void start(std::chrono::milliseconds duration, std::function<void()> onTimeout) override {
    onTimeout_ = std::move(onTimeout);
    // Starting a running timer begins the countdown again, now with the new callback.
    timer_.start(duration);
  }
  void stop() override {
    timer_.stop();
    onTimeout_ = nullptr;
  }

 private:
  QTimer timer_;
  std::function<void()> onTimeout_;
};

bool isRightToLeft(AppLocale locale) { return QLocale(languageTag(locale)).textDirection() == Qt::RightToLeft; }

RouteResult resultOf(const QVariant& value) {
  if (!value.isValid()) return std::nullopt;
  // A value from a script can arrive wrapped in a QJSValue. It is unwrapped so that C++ callers
  // get plain data; undefined counts as no result, but a script's null is still a result.
  if (value.metaType() == QMetaType::fromType<QJSValue>()) {
    const QJSValue js = value.value<QJSValue>();
    if (js.isUndefined()) return std::nullopt;
    return js.toVariant();
  }
  return value;
}

// What a view's callback hears: the value as the view gave it, else its plain form.
QJSValue scriptValueOf(const RouteResult& result, const QVariant& given) {
  if (!result) return QJSValue(QJSValue::UndefinedValue);
  if (given.metaType() == QMetaType::fromType<QJSValue>()) return given.value<QJSValue>();
  // Numbers reach the script as doubles, and any type not listed here goes over as its text.
  switch (result->metaType().id()) {
    case QMetaType::Bool: return QJSValue(result->toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: return QJSValue(result->toDouble());
    default: return QJSValue(result->toString());
  }
}

}  // namespace

std::unique_ptr<SnackBarTimer> makeQtSnackBarTimer() { return std::make_unique<QtSnackBarTimer>(); }

// One awaited route: the result lands here, and the waiting coroutine resumes from the
// event loop, not from inside the view's close handler that is about to go away. The
// resumption goes with the host: once the host is gone, so are the screens whose prompts
// waited, and resuming them would run on freed objects. The route's view model is held
// through the resumption, so the caller can still read it right after its wait.
struct UiHost::Wait {
  bool closed = false;
  RouteResult result;
  std::coroutine_handle<> waiter;
  std::shared_ptr<QObject> viewModel;

  void complete(RouteResult value, QObject* host) {
    // Set even when nobody waits yet, so that a coroutine which awaits later finds the result and
    // does not suspend.
    closed = true;
    result = std::move(value);
    if (const auto handle = std::exchange(waiter, nullptr)) {
      QTimer::singleShot(0, host, [handle, held = std::exchange(viewModel, nullptr)]() mutable {
        handle.resume();
        held.reset();
      });
    }
  }
};

struct UiHost::Awaiter {
  // Its own share of the Wait, since the Route that also holds it is gone by the time the
  // coroutine resumes.
  std::shared_ptr<Wait> wait;
  bool await_ready() const noexcept { return wait->closed; }
  // There is room for one handle, so a route can have only one waiter.
  void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
  RouteResult await_resume() const { return wait->result; }
};

UiHost::UiHost(std::unique_ptr<SnackBarTimer> timer, QObject* parent)
    : QObject(parent), timer_(std::move(timer)), rightToLeft_(isRightToLeft(currentAppLocale())) {
  localeListener_ = LocaleSettings::instance().listen([this](AppLocale, AppLocale next) {
    const bool rtl = isRightToLeft(next);
    // A change between two languages of the same direction signals nothing.
    if (rtl == rightToLeft_) return;
    rightToLeft_ = rtl;
    emit rightToLeftChanged();
  });
}

UiHost::~UiHost() {
  // Drops the pending callback, which captures this host.
  timer_->stop();
}

void UiHost::setMounted(bool mounted) {
  if (mounted == mounted_) return;
  mounted_ = mounted;
  emit mountedChanged();
}

void UiHost::tearDown() {
  closeAllRoutes();
  // No view is left to play an exit.
  routeList_.clear();
  dismissSnackBar();
  setMounted(false);
}

int UiHost::open(RouteKind kind, const QVariant& source, const QVariantMap& properties, Transition transition,
                 const QJSValue& onClosed) {
  if (!mounted_) return -1;
  // Ids count up and are not reused, so a late closeRoute() or withdrawRoute() for a closed route
  // cannot hit a newer one.
  const int id = ++lastRouteId_;
  RouteListModel::Row row{.id = id, .kind = kind, .url = {}, .component = nullptr, .properties = properties,
                          .transition = transition};
  // The source may be a ready component or something that converts to a URL; the row gets one or
  // the other.
  if (auto* component = qobject_cast<QQmlComponent*>(source.value<QObject*>())) {
    row.component = component;
  } else {
    row.url = source.toUrl();
  }
  // Entered before the row is appended and the signal sent, so code that runs in response already
  // finds the route.
  routes_.push_back(Route{.id = id, .kind = kind, .onClosed = onClosed, .wait = std::make_shared<Wait>()});
  routeList_.append(std::move(row));
  emit routesChanged();
  return id;
}

QCoro::Task<RouteResult> UiHost::openAndWait(RouteKind kind, QVariant source, QVariantMap properties,
                                             Transition transition, std::unique_ptr<QObject> viewModel) {
  const int id = open(kind, source, properties, transition);
  const auto route = std::find_if(routes_.begin(), routes_.end(), [id](const Route& r) { return r.id == id; });
  // Reached when open() refused with -1, or when a handler closed the route during open(). The
  // caller gets no result at once, and the view model goes with this coroutine's parameters.
  if (route == routes_.end()) co_return std::nullopt;
  if (viewModel) {
    // The host's child, so that it goes with the host at the latest; otherwise deleted
    // later, once neither the route's view nor the waiting caller holds it.
    QObject* model = viewModel.release();
    model->setParent(this);
    // The host may delete its child before the last holder lets go; the QPointer is then null and
    // the deleter does nothing, which avoids a second delete.
    std::shared_ptr<QObject> held(model, [alive = QPointer<QObject>(model)](QObject*) {
      if (alive) alive->deleteLater();
    });
    routeList_.setViewModel(id, held);
    route->wait->viewModel = std::move(held);
  }
  // Named: g++ 12 destroys an awaiter built in the co_await twice, releasing the wait twice.
  Awaiter closing{route->wait};
  RouteResult result = co_await closing;
  co_return result;
}

QCoro::Task<RouteResult> UiHost::pushPage(QVariant source, QVariantMap properties, Transition transition,
                                          std::unique_ptr<QObject> viewModel) {
  return openAndWait(Page, std::move(source), std::move(properties), transition, std::move(viewModel));
}

QCoro::Task<RouteResult> UiHost::openSheet(QVariant source, QVariantMap properties,
                                           std::unique_ptr<QObject> viewModel) {
  // Sheets slide and dialogs fade; only pages let the caller choose the transition.
  return openAndWait(Sheet, std::move(source), std::move(properties), Slide, std::move(viewModel));
}

QCoro::Task<RouteResult> UiHost::openDialog(QVariant source, QVariantMap properties,
                                            std::unique_ptr<QObject> viewModel) {
  return openAndWait(Dialog, std::move(source), std::move(properties), Fade, std::move(viewModel));
}

// Closes the route and those above it, from the top down; only the named one gets the result. With
// 1, 2 and 3 open, closing 1 ends 3 and 2 without a result and then 1 with it. An id that is not
// open is ignored, so closing twice does no harm.
void UiHost::closeRoute(int id, const QVariant& result) {
  const auto route = std::find_if(routes_.begin(), routes_.end(), [id](const Route& r) { return r.id == id; });
  if (route == routes_.end()) return;
  // An index, because popping and the handlers run by finish() can invalidate the iterator.
  const auto index = static_cast<std::size_t>(route - routes_.begin());
  while (routes_.size() > index + 1) {
    Route above = routes_.back();
    // Popped before finish(), so handlers that look at the stack no longer see this route.
    routes_.pop_back();
    finish(std::move(above), std::nullopt, QVariant());
  }
  Route closing = routes_.back();
  routes_.pop_back();
  finish(std::move(closing), resultOf(result), result);
}

bool UiHost::closeCurrentRoute(const QVariant& result) {
  if (routes_.empty()) return false;
  // The return value tells the caller whether there was a route to close.
  closeRoute(routes_.back().id, result);
  return true;
}

void UiHost::closeAllRoutes() {
  // Closing the bottom route takes the whole stack with it.
  if (!routes_.empty()) closeRoute(routes_.front().id);
}

void UiHost::withdrawRoute(int id) {
  const auto route = std::find_if(routes_.begin(), routes_.end(), [id](const Route& r) { return r.id == id; });
  if (route == routes_.end()) return;
  // Copied first, as erasing destroys the entry that finish() still needs.
  Route closing = *route;
  routes_.erase(route);
  // Its row alone leaves; the rows above it stay.
  finish(std::move(closing), std::nullopt, QVariant());
}

std::optional<UiHost::RouteKind> UiHost::topRouteKind() const {
  if (routes_.empty()) return std::nullopt;
  return routes_.back().kind;
}

void UiHost::routeExited(int id) {
  // Later: the call comes from the leaving view's own handler.
  QMetaObject::invokeMethod(
      this, [this, id] { routeList_.remove(id); }, Qt::QueuedConnection);
}

// Expects a route already taken out of routes_. The row and the signals come first, then the
// script callback, and the waiting coroutine last; its resumption is only queued, so it runs after
// all of these.
void UiHost::finish(Route route, RouteResult result, const QVariant& given) {
  routeList_.markClosing(route.id);
  emit routesChanged();
  emit routeClosed(route.id);
  if (route.onClosed.isCallable()) {
    QJSValue callback = route.onClosed;
    callback.call({scriptValueOf(result, given)});
  }
  // The result is moved away here, so the callback above has to read it earlier.
  route.wait->complete(std::move(result), this);
}

void UiHost::showAppSnackBar(SnackBarRequest request) {
  if (!mounted_) return;
  // Otherwise the previous bar's countdown could dismiss the new one early.
  timer_->stop();
  // Read before the request is moved into snack_.
  const auto duration = request.duration;
  snack_ = std::move(request);
  emit snackBarChanged();
  timer_->start(duration, [this] { dismissSnackBar(); });
}

void UiHost::showErrorSnackBar(const QString& text) {
  showAppSnackBar(SnackBarRequest{.text = text,
                                  .glyph = Glyph::error(),
                                  .action = std::nullopt,
                                  .showCloseIcon = true,
                                  .colours = SnackBarColours::error,
                                  .duration = errorSnackBarDuration});
}

void UiHost::showNoticeSnackBar(const QString& text) {
  showAppSnackBar(SnackBarRequest{.text = text,
                                  .glyph = Glyph::info(),
                                  .action = std::nullopt,
                                  .showCloseIcon = true,
                                  .colours = SnackBarColours::standard,
                                  .duration = noticeSnackBarDuration});
}

void UiHost::showNoticeSnackBar(const QString& text, SnackBarAction action) {
  showAppSnackBar(SnackBarRequest{.text = text,
                                  .glyph = Glyph::info(),
                                  .action = std::move(action),
                                  .showCloseIcon = false,
                                  .colours = SnackBarColours::standard,
                                  .duration = noticeSnackBarDuration});
}

void UiHost::triggerSnackBarAction() {
  if (!snack_ || !snack_->action) return;
  // A copy, since dismissing destroys the stored action. The bar goes before the action runs, so a
  // bar that the action shows stays up.
  const std::function<void()> onPressed = snack_->action->onPressed;
  dismissSnackBar();
  if (onPressed) onPressed();
}

void UiHost::dismissSnackBar() {
  timer_->stop();
  // The signal goes out only when a bar was really showing.
  if (!snack_) return;
  snack_.reset();
  emit snackBarChanged();
}

void UiHost::activateFocusedControl(QQuickItem* item) {
  if (!item) return;
  // The item gets Space directly, whatever holds the focus. Qt Quick's buttons click on the
  // release, so both halves of the keystroke are sent.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QCoreApplication::sendEvent(item, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QCoreApplication::sendEvent(item, &release);
}

}  // namespace pelmora
