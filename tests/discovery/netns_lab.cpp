/*
 * Builds throwaway networks for the discovery tests by running the `ip` tool and by switching
 * network namespaces. enterPrivateNetworkOrExit has to come first, because the bridge and the veth
 * pairs of a NetnsLab land in whatever namespace the process is in at that moment. Failures of
 * `ip` travel as text, where empty means success; the lab keeps such a text in error_, and from
 * then on addHost and addIsolatedHost add nothing.
 */
#include "netns_lab.h"

#include <QCoreApplication>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace pelmora::test {

namespace {

// Before QCoreApplication exists QProcess cannot run; use the shell's plain tools.
bool runEarly(const char* command) { return std::system(command) == 0; }

}  // namespace

void enterPrivateNetworkOrExit() {
  // Needs CAP_SYS_ADMIN, so a run without that privilege ends here.
  if (::unshare(CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "cannot enter a private network namespace (%s); refusing to run\n", std::strerror(errno));
    std::exit(1);
  }
  // A new namespace starts with loopback down and no routes. The && chain makes one failing
  // command fail the whole line.
  if (!runEarly("ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo")) {
    std::fprintf(stderr, "cannot set up loopback in the private network namespace\n");
    std::exit(1);
  }
}

QString ip(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("ip"), arguments);
  // waitForFinished also answers false when `ip` could not be started, so a missing tool gives
  // this text too.
  if (!process.waitForFinished(10000)) return QStringLiteral("ip %1: did not finish").arg(arguments.join(' '));
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    // Both values go in through one arg call, so a "%2" inside the arguments is not taken for a
    // place marker.
    return QStringLiteral("ip %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(process.readAllStandardError()));
  }
  return {};
}

InsideNetns::InsideNetns(const QString& netns) {
  // thread-self, not self: each thread has its own namespace, and /proc/self would show the main
  // thread's.
  home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const QByteArray path = QByteArrayLiteral("/run/netns/") + netns.toLocal8Bit();
  const int target = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  // Going on after a failure would open the test's sockets in the wrong namespace, hence the
  // abort.
  if (home_ < 0 || target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "cannot enter network namespace %s: %s\n", path.constData(), std::strerror(errno));
    std::abort();
  }
  ::close(target);
}

InsideNetns::~InsideNetns() {
  // setns moves the calling thread, so destroy the object on the thread that made it, and nested
  // ones in reverse order.
  if (::setns(home_, CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "cannot return to the test's network namespace: %s\n", std::strerror(errno));
    std::abort();
  }
  ::close(home_);
}

NetnsLab::NetnsLab() : bridge_(QStringLiteral("lanbr")) {
  QString failure = ip({"link", "add", bridge_, "type", "bridge"});
  // Flood multicast to every port whatever the hosts report of their groups.
  if (failure.isEmpty()) failure = ip({"link", "set", bridge_, "type", "bridge", "mcast_snooping", "0"});
  if (failure.isEmpty()) failure = ip({"link", "set", bridge_, "up"});
  error_ = failure;
}

NetnsLab::~NetnsLab() {
  // Results are ignored: a destructor has nobody to tell, and after a failed constructor the
  // bridge may not exist.
  for (const QString& link : links_) ip({"link", "del", link});
  for (const QString& name : namespaces_) ip({"netns", "del", name});
  ip({"link", "del", bridge_});
}

QString NetnsLab::addHost(const QString& address) {
  if (!error_.isEmpty()) return {};
  // Isolated hosts count too: after one of them, the next host here gets h2, lan2 and tmp2.
  const int index = int(namespaces_.size()) + 1;
  // Named namespaces are seen by every test process running at once.
  const QString name = QStringLiteral("pel%1-h%2").arg(QCoreApplication::applicationPid()).arg(index);
  const QString outer = QStringLiteral("lan%1").arg(index);
  const QString inner = QStringLiteral("tmp%1").arg(index);
  QString failure = ip({"netns", "add", name});
  if (failure.isEmpty()) namespaces_.push_back(name);
  // After the first failure the remaining steps are skipped, so that first message is the one
  // reported.
  const auto step = [&](const QStringList& arguments) {
    if (failure.isEmpty()) failure = ip(arguments);
  };
  step({"link", "add", outer, "type", "veth", "peer", "name", inner});
  // Noted as soon as it exists, so the destructor also removes a half-built host.
  if (failure.isEmpty()) links_.push_back(outer);
  step({"link", "set", outer, "master", bridge_});
  step({"link", "set", outer, "up"});
  // Moving a link to another namespace takes it down and drops its addresses, so address and "up"
  // come after the move. Renaming there keeps "eth0" from clashing with a link in our namespace.
  step({"link", "set", inner, "netns", name});
  step({"-n", name, "link", "set", inner, "name", "eth0"});
  step({"-n", name, "link", "set", "lo", "up"});
  step({"-n", name, "addr", "add", address + QStringLiteral("/24"), "dev", "eth0"});
  step({"-n", name, "link", "set", "eth0", "up"});
  // The kernel refuses a route over a link that is down, so this follows "up".
  step({"-n", name, "route", "add", "224.0.0.0/4", "dev", "eth0"});
  if (!failure.isEmpty()) {
    error_ = failure;
    return {};
  }
  return name;
}

QString NetnsLab::addIsolatedHost(bool loopbackUp) {
  if (!error_.isEmpty()) return {};
  const QString name =
      QStringLiteral("pel%1-h%2").arg(QCoreApplication::applicationPid()).arg(namespaces_.size() + 1);
  QString failure = ip({"netns", "add", name});
  if (failure.isEmpty()) namespaces_.push_back(name);
  if (failure.isEmpty() && loopbackUp) failure = ip({"-n", name, "link", "set", "lo", "up"});
  if (!failure.isEmpty()) {
    error_ = failure;
    return {};
  }
  return name;
}

bool NetnsLab::addDirectLink(const QString& netns, const QString& localName, const QString& localAddress,
                             const QString& remoteName, const QString& remoteAddress) {
  QString failure;
  const auto step = [&](const QStringList& arguments) {
    if (failure.isEmpty()) failure = ip(arguments);
  };
  // Linux allows 15 characters in a link name, which leaves 12 for remoteName.
  const QString temporary = QStringLiteral("tmp") + remoteName;
  step({"link", "add", localName, "type", "veth", "peer", "name", temporary});
  if (failure.isEmpty()) links_.push_back(localName);
  step({"link", "set", temporary, "netns", netns});
  step({"-n", netns, "link", "set", temporary, "name", remoteName});
  step({"addr", "add", localAddress + QStringLiteral("/24"), "dev", localName});
  step({"link", "set", localName, "up"});
  step({"-n", netns, "addr", "add", remoteAddress + QStringLiteral("/24"), "dev", remoteName});
  step({"-n", netns, "link", "set", remoteName, "up"});
  // Recorded for error(), which also stops later hosts from being added.
  if (!failure.isEmpty()) error_ = failure;
  return failure.isEmpty();
}

QString NetnsLab::ipIn(const QString& netns, const QStringList& arguments) {
  return ip(QStringList{"-n", netns} + arguments);
}

QStringList NetnsLab::execIn(const QString& netns, const QString& program, const QStringList& arguments) {
  // Meant as arguments of `ip`, which the caller starts: "netns exec <netns> <program> ...".
  return QStringList{"netns", "exec", netns, program} + arguments;
}

}  // namespace pelmora::test
