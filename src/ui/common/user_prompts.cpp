/*
 * Asks yes-or-no questions through the host's routes and shows notices through its snack bar. Both
 * question forms pack their texts into a property map, open their view, wait for the route to
 * close and pass the result through one shared test for yes. Notices are resolved to text first,
 * then sorted by kind.
 */
#include "ui/common/user_prompts.h"

#include "ui/common/notice_text.h"
#include "ui/common/view_url.h"

namespace pelmora {

// The type is checked before the value because toBool alone would also turn the number 1 or the
// text "true" into a yes.
bool answeredYes(const RouteResult& answer) {
  return answer && answer->metaType() == QMetaType::fromType<bool>() && answer->toBool();
}

QCoro::Task<bool> confirm(UiHost& host, QString title, QString text) {
  const QVariantMap question{{QStringLiteral("title"), std::move(title)}, {QStringLiteral("message"), std::move(text)}};
  const RouteResult answer = co_await host.openDialog(viewUrl(u"ConfirmPromptDialog.qml"), question);
  co_return answeredYes(answer);
}

QCoro::Task<bool> confirmInSheet(UiHost& host, SheetQuestion question) {
  const QVariantMap properties{{QStringLiteral("title"), question.title},
                               {QStringLiteral("message"), question.message},
                               {QStringLiteral("confirmLabel"), question.confirmLabel},
                               {QStringLiteral("danger"), question.danger}};
  const RouteResult answer = co_await host.openSheet(viewUrl(u"ConfirmDialog.qml"), properties);
  co_return answeredYes(answer);
}

void showNotice(UiHost& host, const UserNotice& notice, std::optional<SnackBarAction> action) {
  if (!host.isMounted()) return;
  showNotice(host, notice.kind, noticeText(notice.text), std::move(action));
}

void showNotice(UiHost& host, UserNotice::Kind kind, const QString& text, std::optional<SnackBarAction> action) {
  // An error shows without a button: an action handed in with it is dropped.
  if (kind == UserNotice::Kind::error) {
    host.showErrorSnackBar(text);
  } else if (action) {
    host.showNoticeSnackBar(text, std::move(*action));
  } else {
    host.showNoticeSnackBar(text);
  }
}

}  // namespace pelmora
