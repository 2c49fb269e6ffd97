#include "ui/inbox/inbox_prompts_ui.h"

#include "l10n/locale_settings.h"
#include "platform/file_opener.h"
#include "transfer/receive/receive_session_notifier.h"
#include "ui/common/display_text.h"
#include "ui/home/route_list_model.h"
#include "ui/home/ui_host.h"

#include <QUrl>

namespace pelmora {

namespace {

const QString kViews = QStringLiteral("qrc:/qt/qml/Pelmora/Ui/");

bool answeredTrue(const RouteResult& answer) {
  return answer && answer->metaType() == QMetaType::fromType<bool>() && answer->toBool();
}

// The route the host opened last: a sheet opens at once, before its wait begins.
int topRouteId(UiHost& host) {
  QAbstractItemModel* routes = host.routes();
  if (routes->rowCount() == 0) return -1;
  return routes->index(routes->rowCount() - 1, 0).data(RouteListModel::RouteIdRole).toInt();
}

}  // namespace

QCoro::Task<std::optional<bool>> InboxPromptsUi::askOverwrite(const QStringList& names) {
  const QVariantMap question{{QStringLiteral("message"), names.join(QLatin1Char('\n'))}};
  const RouteResult answer = co_await host_.openDialog(QUrl(kViews + QStringLiteral("OverwritePromptDialog.qml")), question);
  if (!answer || answer->metaType() != QMetaType::fromType<bool>()) co_return std::nullopt;
  co_return answer->toBool();
}

QCoro::Task<bool> InboxPromptsUi::confirmDeleteSelected(int) {
  const Translations& texts = currentTranslations();
  const QVariantMap question{{QStringLiteral("title"), texts.deleteSelected()},
                             {QStringLiteral("message"), texts.cannotBeUndone()}};
  const RouteResult answer = co_await host_.openDialog(QUrl(kViews + QStringLiteral("ConfirmPromptDialog.qml")), question);
  co_return answeredTrue(answer);
}

QCoro::Task<bool> InboxPromptsUi::confirmCancelReceive(const QString& senderName, const QString& sessionId) {
  const QVariantMap question{{QStringLiteral("title"), displayPeerText(senderName)}};
  QCoro::Task<RouteResult> asking = host_.openSheet(QUrl(kViews + QStringLiteral("UploadSessionSheet.qml")), question);
  const int routeId = topRouteId(host_);
  // The question is about that one session: once another is current (or none), the
  // sheet goes without an answer, so a cancel never reaches the next session.
  const auto listener = sessions_.listen([this, routeId, sessionId](const auto&, const auto& next) {
    if (!next || next->sessionId != sessionId) host_.closeRoute(routeId);
  });
  const RouteResult answer = co_await std::move(asking);
  sessions_.unlisten(listener);
  co_return answeredTrue(answer);
}

void InboxPromptsUi::showNotice(const InboxNotice& notice) {
  if (!host_.isMounted()) return;
  const Translations& texts = currentTranslations();
  const QString text = texts.resolve(notice.notice.text);
  if (notice.notice.kind == UserNotice::Kind::error) {
    host_.showErrorSnackBar(text);
  } else if (notice.openFolder) {
    host_.showNoticeSnackBar(text, SnackBarAction{texts.open(), [this, folder = *notice.openFolder] { opener_.open(folder); }});
  } else {
    host_.showNoticeSnackBar(text);
  }
}

}  // namespace pelmora
