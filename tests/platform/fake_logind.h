#pragma once

// A small logind on the private system bus, which hands out its delay inhibitor as a
// real file descriptor: a test sees when the program lets go of it.

#include "platform/power_events.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <poll.h>
#include <unistd.h>

#include <vector>

namespace pelmora {

const QString kLogindBus = QStringLiteral("fake-logind");

struct InhibitCall {
  QString what, who, why, mode;
  int readEnd = -1;  // of a pipe whose only write end went to the caller
};

// The parts of logind's manager the program uses.
class FakeLogind : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  FakeLogind() : bus_(QDBusConnection::connectToBus(QDBusConnection::SystemBus, kLogindBus)) {}
  ~FakeLogind() override {
    bus_.unregisterObject(QString::fromLatin1(PowerEvents::path));
    bus_.unregisterService(QString::fromLatin1(PowerEvents::service));
    QDBusConnection::disconnectFromBus(kLogindBus);
    for (const InhibitCall& call : calls) ::close(call.readEnd);
  }

  bool publish() {
    return bus_.isConnected() && (bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) &&
           bus_.registerObject(QString::fromLatin1(PowerEvents::path), this, QDBusConnection::ExportScriptableSlots) &&
           bus_.registerService(QString::fromLatin1(PowerEvents::service));
  }

  void emitSignal(const char* name, bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(PowerEvents::path),
                                                     QString::fromLatin1(PowerEvents::interface),
                                                     QString::fromLatin1(name));
    signal << start;
    bus_.send(signal);
  }

  // The caller's copy of inhibitor `index` is closed when no write end is left.
  bool released(int index) const {
    pollfd fd{calls.at(index).readEnd, POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLHUP);
  }

  std::vector<InhibitCall> calls;

 public slots:
  Q_SCRIPTABLE QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                               const QString& mode) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    calls.push_back({what, who, why, mode, ends[0]});
    QDBusUnixFileDescriptor handed(ends[1]);  // a copy of the write end travels
    ::close(ends[1]);
    return handed;
  }

 private:
  QDBusConnection bus_;
};

}  // namespace pelmora
