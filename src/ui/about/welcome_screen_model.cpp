/*
 * Holds the welcome's current page and guards its changes with animating_ and its end with
 * finishing_ and done_. goToPage sets animating_ and asks the view to move; the view must answer
 * with pageChangeDone, or later page changes stay refused. The last page's next() leads to
 * runFinish, which awaits onDone.
 */
#include "ui/about/welcome_screen_model.h"

#include "core/logging/logger.h"
#include "l10n/locale_settings.h"
#include "ui/common/ui_host.h"

namespace pelmora {
namespace {

const Logger log("WelcomeScreen");

}  // namespace

WelcomeScreenModel::WelcomeScreenModel(WelcomeScreenModelDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
  localeListener_ = LocaleSettings::instance().listen([this](AppLocale, AppLocale) { emit languageTagChanged(); });
}

WelcomeScreenModel::~WelcomeScreenModel() = default;

QString WelcomeScreenModel::languageTag() const {
  // Asked anew at each read, with nothing cached here, so emitting languageTagChanged is enough to
  // update the view.
  return dependencies_.storedLanguage ? dependencies_.storedLanguage().value_or(QString()) : QString();
}

bool WelcomeScreenModel::goToPage(int page, bool scrollToTop) {
  if (animating_ || page < 0 || page >= kPageCount || page == currentPage_) return false;
  // Set before the signals go out, so a handler that asks for another page from within them is
  // refused.
  setAnimating(true);
  currentPage_ = page;
  emit currentPageChanged();
  emit pageChangeRequested(scrollToTop);
  return true;
}

void WelcomeScreenModel::pageChangeDone() { setAnimating(false); }

// The view has already moved, so no animation starts and pageChangeRequested is not sent. During a
// change the report is dropped, because currentPage_ already holds the target.
void WelcomeScreenModel::settleOnPage(int page) {
  if (animating_ || page < 0 || page >= kPageCount || page == currentPage_) return;
  currentPage_ = page;
  emit currentPageChanged();
}

// With three pages, on page 2 a step of +1 leads to 3 and is not claimed, while -1 leads to 1 and
// is.
bool WelcomeScreenModel::claimsStep(int step) const {
  if (animating_) return true;
  const int target = currentPage_ + step;
  return step != 0 && target >= 0 && target < kPageCount;
}

void WelcomeScreenModel::next() {
  if (lastPage()) {
    finish();
  } else {
    goToPage(currentPage_ + 1, true);
  }
}

void WelcomeScreenModel::finish() { runFinish(); }

QCoro::Task<> WelcomeScreenModel::runFinish() {
  if (finishing_ || done_) co_return;
  // The model may be destroyed while onDone is awaited. The watch and the host reference are
  // therefore taken beforehand, and members are touched afterwards only while alive holds.
  const LifetimeGuard::Watch alive = guard_.watch();
  UiHost& host = dependencies_.host;
  setFinishing(true);
  try {
    co_await dependencies_.onDone();
    if (alive) done_ = true;
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Could not end the welcome"), QString::fromUtf8(error.what()));
    if (host.isMounted()) host.showErrorSnackBar(QString::fromUtf8(error.what()));
  }
  if (alive) setFinishing(false);
}

void WelcomeScreenModel::selectLanguage(const QString& languageTag) {
  try {
    dependencies_.applyLanguage(languageTag.isEmpty() ? std::nullopt : std::optional<QString>(languageTag));
    // Sent here as well as from the locale listener, since the stored tag can change while the
    // locale in use stays the same.
    emit languageTagChanged();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Could not store the language"), QString::fromUtf8(error.what()));
    dependencies_.host.showErrorSnackBar(QString::fromUtf8(error.what()));
  }
}

void WelcomeScreenModel::setFinishing(bool finishing) {
  if (finishing_ == finishing) return;
  finishing_ = finishing;
  emit finishingChanged();
}

void WelcomeScreenModel::setAnimating(bool animating) {
  if (animating_ == animating) return;
  animating_ = animating;
  emit animatingChanged();
}

}  // namespace pelmora
