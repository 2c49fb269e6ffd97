#include "ui/send/send_prompts_ui.h"

#include "l10n/locale_settings.h"
#include "ui/common/display_text.h"
#include "ui/common/notice_text.h"
#include "ui/common/transfer_session_watch.h"
#include "ui/common/user_prompts.h"
#include "ui/common/view_url.h"

#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace pelmora {

namespace {

// Each line on its own: an isolate must not reach across a line break.
QString displayLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line = displayPeerText(line);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

SendPromptsUi::SendPromptsUi(SendPromptsUiDependencies dependencies) : dependencies_(std::move(dependencies)) {}

bool SendPromptsUi::isMounted() const { return dependencies_.host.isMounted(); }

void SendPromptsUi::showNotice(const UserNotice& notice) {
  std::optional<SnackBarAction> addFiles;
  if (notice.offersAddFiles && dependencies_.pickFiles) {
    addFiles = SnackBarAction{.label = currentTranslations().addFilesLabel(),
                              .onPressed = [pick = dependencies_.pickFiles] { pick(); }};
  }
  pelmora::showNotice(dependencies_.host, notice.kind, noticeText(notice.text), std::move(addFiles));
}

QCoro::Task<bool> SendPromptsUi::confirmPairing(QString name) {
  const Translations& texts = currentTranslations();
  SheetQuestion question{.title = texts.pairWithNamed(displayPeerText(name)),
                         .message = texts.pairingRequestHint(),
                         .confirmLabel = texts.sendPairingRequest(),
                         .danger = false};
  const bool confirmed = co_await confirmInSheet(dependencies_.host, std::move(question));
  co_return confirmed;
}

QCoro::Task<std::optional<QString>> SendPromptsUi::askPassword(PasswordPrompt prompt) {
  QVariantMap properties{{QStringLiteral("message"), noticeText(prompt.message)},
                         {QStringLiteral("isError"), prompt.errorStyle},
                         {QStringLiteral("numeric"), prompt.numeric}};
  const RouteResult answer =
      co_await dependencies_.host.openDialog(viewUrl(u"PasswordPromptDialog.qml"), std::move(properties));
  if (!answer) co_return std::nullopt;
  co_return answer->toString();
}

QCoro::Task<std::optional<bool>> SendPromptsUi::askOverwrite(QString names) {
  QVariantMap properties{{QStringLiteral("message"), displayLines(names)}};
  const RouteResult answer =
      co_await dependencies_.host.openDialog(viewUrl(u"OverwritePromptDialog.qml"), std::move(properties));
  if (!answer || answer->metaType().id() != QMetaType::Bool) co_return std::nullopt;
  co_return answer->toBool();
}

QCoro::Task<bool> SendPromptsUi::askCancelSession(QString alias, QString sessionId) {
  // The frame keeps what it needs: the prompts may be gone when the sheet closes.
  Notifier<SendSessionMap>& sessions = dependencies_.sessions;
  const auto watch = std::make_unique<TransferSessionWatch>();
  QQmlEngine::setObjectOwnership(watch.get(), QQmlEngine::CppOwnership);
  const auto follow = [watch = watch.get(), sessionId](const SendSessionMap& map) {
    if (!map.find(sessionId)) watch->markEnded();
  };
  follow(sessions.state());
  const auto listener = sessions.listen([follow](const SendSessionMap&, const SendSessionMap& next) { follow(next); });
  QVariantMap properties{{QStringLiteral("title"), displayPeerText(alias)},
                         {QStringLiteral("watch"), QVariant::fromValue(watch.get())}};
  const RouteResult answer =
      co_await dependencies_.host.openSheet(viewUrl(u"UploadSessionSheet.qml"), std::move(properties));
  co_return answeredYes(answer) && !watch->ended();
}

QCoro::Task<bool> SendPromptsUi::showUploadSummary(UploadSummary summary) {
  QVariantMap properties{{QStringLiteral("title"), displayPeerText(summary.name)},
                         {QStringLiteral("finishedCount"), summary.finished},
                         {QStringLiteral("failedCount"), summary.failed},
                         {QStringLiteral("totalBytes"), summary.totalBytes},
                         {QStringLiteral("durationMs"), summary.durationMs}};
  const RouteResult answer =
      co_await dependencies_.host.openSheet(viewUrl(u"UploadSummarySheet.qml"), std::move(properties));
  co_return answeredYes(answer);
}

}  // namespace pelmora
