#include "ui/inbox/inbox_prompts_ui.h"

#include "l10n/locale_settings.h"
#include "platform/file_opener.h"
#include "transfer/receive/receive_session_notifier.h"
#include "ui/common/display_text.h"
#include "ui/common/route_list_model.h"
#include "ui/common/user_prompts.h"
#include "ui/common/view_url.h"

#include <QUrl>

namespace pelmora {

namespace {

// The route the host opened last: a sheet opens at once, before its wait begins.
int topRouteId(UiHost& host) {
  QAbstractItemModel* routes = host.routes();
  if (routes->rowCount() == 0) return -1;
  return routes->index(routes->rowCount() - 1, 0).data(RouteListModel::RouteIdRole).toInt();
}

}  // namespace

QCoro::Task<std::optional<bool>> InboxPromptsUi::askOverwrite(const QStringList& names) {
  const QVariantMap question{{QStringLiteral("message"), names.join(QLatin1Char('\n'))}};
  const RouteResult answer = co_await host_.openDialog(viewUrl(u"OverwritePromptDialog.qml"), question);
  if (!answer || answer->metaType() != QMetaType::fromType<bool>()) co_return std::nullopt;
  co_return answer->toBool();
}

QCoro::Task<bool> InboxPromptsUi::confirmDeleteSelected(int) {
  const Translations& texts = currentTranslations();
  const bool confirmed = co_await confirm(host_, texts.deleteSelected(), texts.cannotBeUndone());
  co_return confirmed;
}

QCoro::Task<bool> InboxPromptsUi::confirmCancelReceive(const QString& senderName, const QString& sessionId) {
  const QVariantMap question{{QStringLiteral("title"), displayPeerText(senderName)}};
  QCoro::Task<RouteResult> asking = host_.openSheet(viewUrl(u"UploadSessionSheet.qml"), question);
  const int routeId = topRouteId(host_);
  // The question is about that one session: once another is current (or none), the
  // sheet goes without an answer, so a cancel never reaches the next session.
  const auto listener = sessions_.listen([this, routeId, sessionId](const auto&, const auto& next) {
    if (!next || next->sessionId != sessionId) host_.closeRoute(routeId);
  });
  const RouteResult answer = co_await std::move(asking);
  co_return answeredYes(answer);
}

void InboxPromptsUi::showNotice(const InboxNotice& notice) {
  std::optional<SnackBarAction> openFolder;
  if (notice.openFolder) {
    openFolder = SnackBarAction{currentTranslations().open(), [this, folder = *notice.openFolder] { opener_.open(folder); }};
  }
  pelmora::showNotice(host_, notice.notice, std::move(openFolder));
}

}  // namespace pelmora
