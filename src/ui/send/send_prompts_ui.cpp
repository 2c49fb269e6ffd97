/*
 * Puts the send logic's questions and notices on screen through the UI host. Each question fills a
 * property map, opens a QML sheet or dialog, suspends until it closes and turns the loosely typed
 * result into a strict answer, so closing without one reads as no or as no value. The question
 * about cancelling a session also follows the session map while it waits.
 */
#include "ui/send/send_prompts_ui.h"

#include "l10n/locale_settings.h"
#include "ui/common/display_text.h"
#include "ui/common/transfer_session_watch.h"
#include "ui/home/ui_host.h"

#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace pelmora {

namespace {

QUrl moduleFile(const char* name) { return QUrl(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/") + QLatin1String(name)); }

// toBool() alone would accept other types, such as a non-empty string, as a yes. A missing result
// is a no.
bool isTrue(const RouteResult& result) { return result && result->metaType().id() == QMetaType::Bool && result->toBool(); }

// Each line on its own: an isolate must not reach across a line break.
QString displayLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line = displayPeerText(line);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString noticeText(const UserText& text) {
  if (text.key.isEmpty()) return text.plain;
  // The name is replaced in a copy, as the argument is const; a text without a name parameter is
  // resolved unchanged.
  UserText shown = text;
  if (auto name = shown.params.find(QStringLiteral("name")); name != shown.params.end()) {
    name->second = displayPeerText(name->second);
  }
  return currentTranslations().resolve(shown);
}

SendPromptsUi::SendPromptsUi(SendPromptsUiDependencies dependencies) : dependencies_(std::move(dependencies)) {}

bool SendPromptsUi::isMounted() const { return dependencies_.host.isMounted(); }

void SendPromptsUi::showNotice(const UserNotice& notice) {
  UiHost& host = dependencies_.host;
  const QString text = noticeText(notice.text);
  if (notice.kind == UserNotice::Kind::error) {
    host.showErrorSnackBar(text);
  } else if (notice.offersAddFiles && dependencies_.pickFiles) {
    // The action holds its own copy of pickFiles, since the snack bar can be pressed after this
    // call, or this object, is gone.
    host.showNoticeSnackBar(text, SnackBarAction{.label = currentTranslations().addFilesLabel(),
                                                 .onPressed = [pick = dependencies_.pickFiles] { pick(); }});
  } else {
    host.showNoticeSnackBar(text);
  }
}

QCoro::Task<bool> SendPromptsUi::confirmPairing(QString name) {
  const Translations& texts = currentTranslations();
  QVariantMap properties{{QStringLiteral("title"), texts.pairWithNamed(displayPeerText(name))},
                         {QStringLiteral("message"), texts.pairingRequestHint()},
                         {QStringLiteral("confirmLabel"), texts.sendPairingRequest()}};
  const RouteResult answer = co_await dependencies_.host.openSheet(moduleFile("ConfirmSheet.qml"), std::move(properties));
  co_return isTrue(answer);
}

QCoro::Task<std::optional<QString>> SendPromptsUi::askPassword(PasswordPrompt prompt) {
  QVariantMap properties{{QStringLiteral("message"), noticeText(prompt.message)},
                         {QStringLiteral("isError"), prompt.errorStyle},
                         {QStringLiteral("numeric"), prompt.numeric}};
  const RouteResult answer =
      co_await dependencies_.host.openDialog(moduleFile("PasswordPromptDialog.qml"), std::move(properties));
  // No result gives nullopt, while an empty string is still an answer.
  if (!answer) co_return std::nullopt;
  co_return answer->toString();
}

QCoro::Task<std::optional<bool>> SendPromptsUi::askOverwrite(QString names) {
  QVariantMap properties{{QStringLiteral("message"), displayLines(names)}};
  const RouteResult answer =
      co_await dependencies_.host.openDialog(moduleFile("OverwritePromptDialog.qml"), std::move(properties));
  // Three outcomes stay apart: true, false, and nullopt for a dialog that returned no bool. A
  // plain bool would turn a dismissal into a refusal.
  if (!answer || answer->metaType().id() != QMetaType::Bool) co_return std::nullopt;
  co_return answer->toBool();
}

QCoro::Task<bool> SendPromptsUi::askCancelSession(QString alias, QString sessionId) {
  // The frame keeps what it needs: the prompts may be gone when the sheet closes.
  Notifier<SendSessionMap>& sessions = dependencies_.sessions;
  const auto watch = std::make_unique<TransferSessionWatch>();
  // The frame's unique_ptr owns the watch; setting C++ ownership keeps the QML engine's garbage
  // collector from deleting it too.
  QQmlEngine::setObjectOwnership(watch.get(), QQmlEngine::CppOwnership);
  const auto follow = [watch = watch.get(), sessionId](const SendSessionMap& map) {
    if (!map.find(sessionId)) watch->markEnded();
  };
  // Checks the current map once, since the session may have ended before this call and then no
  // later change need come.
  follow(sessions.state());
  const auto listener = sessions.listen([follow](const SendSessionMap&, const SendSessionMap& next) { follow(next); });
  QVariantMap properties{{QStringLiteral("title"), displayPeerText(alias)},
                         {QStringLiteral("watch"), QVariant::fromValue(watch.get())}};
  const RouteResult answer =
      co_await dependencies_.host.openSheet(moduleFile("UploadSessionSheet.qml"), std::move(properties));
  // follow holds a raw pointer to the watch, so listening stops while the watch still exists.
  sessions.unlisten(listener);
  // A yes counts only while the session is still there; one given after it left the map returns
  // false.
  co_return isTrue(answer) && !watch->ended();
}

QCoro::Task<bool> SendPromptsUi::showUploadSummary(UploadSummary summary) {
  QVariantMap properties{{QStringLiteral("title"), displayPeerText(summary.name)},
                         {QStringLiteral("finishedCount"), summary.finished},
                         {QStringLiteral("failedCount"), summary.failed},
                         {QStringLiteral("totalBytes"), summary.totalBytes},
                         {QStringLiteral("durationMs"), summary.durationMs}};
  const RouteResult answer =
      co_await dependencies_.host.openSheet(moduleFile("UploadSummarySheet.qml"), std::move(properties));
  co_return isTrue(answer);
}

}  // namespace pelmora
