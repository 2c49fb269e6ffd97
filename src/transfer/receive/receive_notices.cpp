/*
 * Turns session events into user notices: each public call packs its data into a closure, and
 * showLater runs it from the event loop against whichever prompts are set by then. Arrived files
 * also bring the window forward.
 */
#include "transfer/receive/receive_notices.h"

#include "core/logging/logger.h"
#include "core/window_control.h"
#include "transfer/receive/receive_prompts.h"

#include <QTimer>

namespace pelmora {

namespace {

const Logger log("ReceiveController");

// Started without being awaited, so a failure has to be caught here: no caller could receive it.
QCoro::Task<> bringWindowForward(WindowControl& window) {
  try {
    co_await window.showAndFocusWindow();
  } catch (const std::exception& error) {
    // The files are in the inbox either way; a window that would not come up changes nothing.
    log.warning(QStringLiteral("Could not bring the window forward"), QString::fromUtf8(error.what()));
  }
}

}  // namespace

// The name is captured by value, since the reference may be gone when the closure runs.
void ReceiveNotices::uploadStarted(const QString& senderName) {
  showLater([senderName](ReceivePrompts& prompts) {
    prompts.showNotice(UserNotice{UserNotice::Kind::notice,
                                  UserText::fromKey(QStringLiteral("senderUploadStarted"), {{"name", senderName}})});
  });
}

void ReceiveNotices::uploadCanceledBySender(const QString& senderName) {
  showLater([senderName](ReceivePrompts& prompts) {
    prompts.showNotice(UserNotice{UserNotice::Kind::notice,
                                  UserText::fromKey(QStringLiteral("senderUploadCanceled"), {{"name", senderName}})});
  });
}

void ReceiveNotices::filesArrived(const QString& senderName, int finishedCount) {
  showLater([this, senderName, finishedCount](ReceivePrompts& prompts) {
    // Minimised, hidden in the tray or behind other windows: bring it forward.
    if (!window_.isInForeground()) bringWindowForward(window_);
    // With a count of 0 the window still comes forward, but no notice is shown.
    if (finishedCount > 0) {
      prompts.showNotice(UserNotice{UserNotice::Kind::notice,
                                    UserText::fromKey(QStringLiteral("senderUploadedCount"),
                                                      {{"name", senderName}, {"n", QString::number(finishedCount)}})});
    }
  });
}

void ReceiveNotices::showLater(std::function<void(ReceivePrompts&)> show) {
  if (!prompts_) return;
  // Passing this as context makes Qt drop the call if the object is destroyed first. The prompts
  // are tested again inside, as they may have been cleared or swapped meanwhile.
  QTimer::singleShot(0, this, [this, show = std::move(show)] {
    if (prompts_ && window_.isMounted()) show(*prompts_);
  });
}

}  // namespace pelmora
