#pragma once

#include <QObject>

class QSocketNotifier;

namespace pelmora {

// Tells when links or IPv4 addresses of this machine change: an rtnetlink socket
// subscribed to link and address events, read on the event loop. What changed is not
// reported; the network state reads the addresses again.
class ConnectivityWatcher : public QObject {
  Q_OBJECT

 public:
  explicit ConnectivityWatcher(QObject* parent = nullptr);
  ~ConnectivityWatcher() override;

  // False when the socket could not be opened (logged); no events come then.
  bool isWatching() const { return fd_ >= 0; }

 signals:
  void changed();

 private:
  void drain();

  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace pelmora
