#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace pelmora::test {

// Moves this process into network and mount namespaces of its own, with a private /run
// (so `ip netns`, avahi-daemon's pid file and socket are ours alone), loopback up with
// multicast, 224.0.0.0/4 routed to it; or ends the process. Nothing a test here starts
// can reach the machine's network or its daemons. Runs before QCoreApplication.
void enterPrivateHostOrExit();

// A system bus and an avahi-daemon on it, both of this test alone. The bus lives as long
// as the process: the D-Bus library reads DBUS_SYSTEM_BUS_ADDRESS once, so `start`
// must run before anything talks to the bus. The daemon can be stopped and started
// again to play a daemon that goes away and comes back.
class AvahiLab {
 public:
  AvahiLab();
  ~AvahiLab();
  AvahiLab(const AvahiLab&) = delete;
  AvahiLab& operator=(const AvahiLab&) = delete;

  // Starts the bus and points this process at it; empty text on success.
  QString startBus();
  // Starts the daemon and waits until it publishes; empty text on success.
  QString startDaemon();
  void stopDaemon();
  bool isDaemonRunning() const;
  QString daemonLog() const;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> bus_;
  std::unique_ptr<QProcess> daemon_;
  QString busAddress_;
};

}  // namespace pelmora::test

// A Qt Test main for a private host with its own bus; the test starts the daemon.
#define PELMORA_AVAHI_TEST_MAIN(TestObject)                          \
  int main(int argc, char* argv[]) {                                 \
    pelmora::test::enterPrivateHostOrExit();                         \
    QCoreApplication app(argc, argv);                                \
    TestObject tc;                                                   \
    QTEST_SET_MAIN_SOURCE_PATH                                       \
    return QTest::qExec(&tc, argc, argv);                            \
  }
