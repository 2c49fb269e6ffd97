#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace pelmora::test {

// Moves this process into a network namespace of its own (loopback up, multicast on,
// 224.0.0.0/4 routed to it) or ends it: no socket of a discovery test may ever open
// in the machine's network. Runs before QCoreApplication, while the process has one
// thread, since a namespace belongs to the thread that enters it.
void enterPrivateNetworkOrExit();

// Runs `ip <arguments>`; answers its error output when it failed, else an empty text.
QString ip(const QStringList& arguments);

// While it lives, this thread is inside the named namespace: sockets opened meanwhile
// stay there for good, which lets one test process act as a second host.
class InsideNetns {
 public:
  explicit InsideNetns(const QString& netns);
  ~InsideNetns();
  InsideNetns(const InsideNetns&) = delete;
  InsideNetns& operator=(const InsideNetns&) = delete;

 private:
  int home_ = -1;
};

// A few hosts in named namespaces of their own, each joined by a veth pair to one
// bridge in this process's private namespace: a LAN that exists only for the test.
class NetnsLab {
 public:
  NetnsLab();
  ~NetnsLab();
  NetnsLab(const NetnsLab&) = delete;
  NetnsLab& operator=(const NetnsLab&) = delete;

  // A new host with `address`/24 on its link "eth0"; answers the namespace's name.
  // Fails (empty text, with `error()`) when the system refuses.
  QString addHost(const QString& address);
  // A namespace with loopback only (up, or left down), on no link.
  QString addIsolatedHost(bool loopbackUp);
  // A link from this process's namespace (`localAddress`/24 on `localName`) to a host
  // (`remoteAddress`/24 on `remoteName`), without the bridge.
  bool addDirectLink(const QString& netns, const QString& localName, const QString& localAddress,
                     const QString& remoteName, const QString& remoteAddress);
  const QString& error() const { return error_; }

  // Runs `ip <arguments>` inside the host's namespace.
  QString ipIn(const QString& netns, const QStringList& arguments);

  // The command line that starts `program` inside the host's namespace.
  static QStringList execIn(const QString& netns, const QString& program, const QStringList& arguments);

 private:
  QString bridge_;
  std::vector<QString> namespaces_;
  // Our ends of the veth pairs: deleting one removes its peer at once, while a deleted
  // namespace frees its links later, after the next lab may want the same names.
  std::vector<QString> links_;
  QString error_;
};

}  // namespace pelmora::test

// A Qt Test main whose process runs in a private network namespace.
#define PELMORA_NETNS_TEST_MAIN(TestObject)                 \
  int main(int argc, char* argv[]) {                        \
    pelmora::test::enterPrivateNetworkOrExit();             \
    QCoreApplication app(argc, argv);                       \
    TestObject tc;                                          \
    QTEST_SET_MAIN_SOURCE_PATH                              \
    return QTest::qExec(&tc, argc, argv);                   \
  }
