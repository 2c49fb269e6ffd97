#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace pelmora {

class ReceivePrompts;
class WindowControl;

// What the receiving user is told of a session: it started, the sender canceled it, the
// files arrived (with the window brought forward). Shown a turn of the event loop later,
// so the HTTP answer goes out first, and only while a screen is mounted.
class ReceiveNotices : public QObject {
  Q_OBJECT

 public:
  explicit ReceiveNotices(WindowControl& window) : window_(window) {}

  // Swapped when the screens mount; null while none are.
  void setPrompts(ReceivePrompts* prompts) { prompts_ = prompts; }

  void uploadStarted(const QString& senderName);
  void uploadCanceledBySender(const QString& senderName);
  void filesArrived(const QString& senderName, int finishedCount);

 private:
  void showLater(std::function<void(ReceivePrompts&)> show);

  WindowControl& window_;
  ReceivePrompts* prompts_ = nullptr;
};

}  // namespace pelmora
