#pragma once

#include "core/lifetime_guard.h"
#include "core/subscription.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pelmora {

class UiHost;

struct WelcomeScreenModelDependencies {
  UiHost& host;
  // The stored language's tag; none while the system's language is followed.
  std::function<std::optional<QString>()> storedLanguage;
  // Stores and applies a language (none: the system's); throws when it cannot store.
  std::function<void(const std::optional<QString>&)> applyLanguage;
  // What ends the welcome: stores the flag and fades it, or closes the page it was
  // shown on. Throws when it could not.
  std::function<QCoro::Task<>()> onDone;
};

// The welcome pages' state: the page shown, whether a page change is animating and
// whether the end is running, so neither a double press nor a wheel flick skips a page
// or ends the welcome twice.
class WelcomeScreenModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application builds the welcome pages' model")
  Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged FINAL)
  Q_PROPERTY(int pageCount READ pageCount CONSTANT FINAL)
  Q_PROPERTY(bool lastPage READ lastPage NOTIFY currentPageChanged FINAL)
  Q_PROPERTY(bool finishing READ finishing NOTIFY finishingChanged FINAL)
  Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged FINAL)
  Q_PROPERTY(QString languageTag READ languageTag NOTIFY languageTagChanged FINAL)

 public:
  static constexpr int kPageCount = 3;

  explicit WelcomeScreenModel(WelcomeScreenModelDependencies dependencies, QObject* parent = nullptr);
  ~WelcomeScreenModel() override;

  int currentPage() const { return currentPage_; }
  static int pageCount() { return kPageCount; }
  bool lastPage() const { return currentPage_ == kPageCount - 1; }
  bool finishing() const { return finishing_; }
  bool animating() const { return animating_; }
  // Empty while the system's language is followed.
  QString languageTag() const;

  // Starts the change to the page (the view animates it and calls pageChangeDone);
  // nothing while a change runs or for a page that does not exist or is shown. True
  // when the change started.
  Q_INVOKABLE bool goToPage(int page, bool scrollToTop = false);
  // The view's animation has ended.
  Q_INVOKABLE void pageChangeDone();
  // A swipe settled on a page.
  Q_INVOKABLE void settleOnPage(int page);
  // Whether a wheel step of +1 or -1 is ours: the target exists, or a change runs.
  Q_INVOKABLE bool claimsStep(int step) const;
  // The main button: the next page, or the end on the last one.
  Q_INVOKABLE void next();
  Q_INVOKABLE void finish();
  // Stores and applies the language (empty: the system's); the tray follows it.
  Q_INVOKABLE void selectLanguage(const QString& languageTag);

  // Runs onDone once; a failure shows the error and lets the user press again.
  QCoro::Task<> runFinish();

 signals:
  void currentPageChanged();
  void finishingChanged();
  void animatingChanged();
  void languageTagChanged();
  // The view moves its page view to currentPage and, when asked, its content to the top.
  void pageChangeRequested(bool scrollToTop);

 private:
  void setFinishing(bool finishing);
  void setAnimating(bool animating);

  WelcomeScreenModelDependencies dependencies_;
  int currentPage_ = 0;
  bool finishing_ = false;
  bool animating_ = false;
  // onDone succeeded: the welcome is over, whatever is pressed while it fades.
  bool done_ = false;
  Subscription localeListener_;
  LifetimeGuard guard_;
};

}  // namespace pelmora
