/*
 * Moves the test process into private network and mount namespaces, then runs dbus-daemon and
 * avahi-daemon there as child processes. The order is fixed: enterPrivateHostOrExit, then
 * startBus, then startDaemon, which refuses while no bus address is known. Configuration files,
 * bus socket and bus log share one temporary folder. A failed namespace step ends the process,
 * whereas the start methods report failure as text.
 */
#include "avahi_lab.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace pelmora::test {

namespace {

// Reads errno, so call it straight after the failing system call, before another call can
// overwrite it.
[[noreturn]] void refuse(const char* step) {
  std::fprintf(stderr, "cannot %s (%s); refusing to run\n", step, std::strerror(errno));
  std::exit(1);
}

// startBus fills %1 with the socket path. Any client may own any name, so avahi-daemon can claim
// org.freedesktop.Avahi.
const char* busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)";

// IPv4 only, no rate limit that a test's bursts would hit, nothing published beyond
// the services the test asks for.
const char* daemonConfig = R"([server]
use-ipv4=yes
use-ipv6=no
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
)";

// The file closes on return, so its content is flushed before a child process is started to read
// it.
bool writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Blocks the thread without running its event loop. The last check after the deadline catches a
// condition that came true during the final sleep; a slow check can overrun the limit.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  QDeadlineTimer deadline(limit);
  while (!deadline.hasExpired()) {
    if (ready()) return true;
    QThread::msleep(50);
  }
  return ready();
}

}  // namespace

void enterPrivateHostOrExit() {
  // unshare moves only the calling thread, and later threads and children inherit the namespaces,
  // so this must run while the process is single-threaded.
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) refuse("enter private network and mount namespaces");
  // The new namespace keeps the old mounts' propagation; if that were shared, the tmpfs below
  // would also appear in the machine's own /run.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) refuse("make the mounts private");
  if (::mount("pelmora-mdns-run", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
    refuse("mount a private /run");
  }
  for (const char* dir : {"/run/avahi-daemon", "/run/netns", "/run/dbus"}) {
    if (::mkdir(dir, 0755) != 0) refuse("create the private /run folders");
  }
  // A new network namespace starts with only a loopback interface that is down. The exit status
  // does not set errno, hence the separate message instead of refuse().
  if (std::system("ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo") != 0) {
    std::fprintf(stderr, "cannot set up loopback in the private network namespace; refusing to run\n");
    std::exit(1);
  }
}

AvahiLab::AvahiLab() = default;

// The daemon goes first because it is a client of the bus. dir_ is declared first and so destroyed
// last, after both processes.
AvahiLab::~AvahiLab() {
  stopDaemon();
  if (bus_) {
    bus_->terminate();
    bus_->waitForFinished(5000);
  }
}

QString AvahiLab::startBus() {
  if (!dir_.isValid()) return QStringLiteral("no temporary folder");
  const QString socket = dir_.filePath(QStringLiteral("system_bus_socket"));
  const QString config = dir_.filePath(QStringLiteral("system-bus.conf"));
  if (!writeFile(config, QString::fromLatin1(busConfig).arg(socket).toUtf8())) return QStringLiteral("cannot write bus config");
  bus_ = std::make_unique<QProcess>();
  // Its complaints about resource limits in a namespace are noise; keep them aside.
  bus_->setStandardOutputFile(dir_.filePath(QStringLiteral("bus.log")));
  bus_->setStandardErrorFile(dir_.filePath(QStringLiteral("bus.log")), QIODevice::Append);
  bus_->start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
  if (!bus_->waitForStarted(5000)) return QStringLiteral("dbus-daemon did not start: ") + bus_->errorString();
  // A started process may not listen yet; the socket file is the sign to go on.
  if (!waitUntil([&] { return QFileInfo(socket).exists(); }, std::chrono::seconds(10))) {
    return QStringLiteral("the bus socket did not appear");
  }
  busAddress_ = QStringLiteral("unix:path=") + socket;
  // Children inherit this variable, so avahi-daemon and dbus-send reach the private bus as well.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.toUtf8());
  return {};
}

QString AvahiLab::startDaemon() {
  if (busAddress_.isEmpty()) return QStringLiteral("no bus");
  if (daemon_) return {};
  const QString config = dir_.filePath(QStringLiteral("avahi-daemon.conf"));
  if (!writeFile(config, daemonConfig)) return QStringLiteral("cannot write avahi config");
  daemon_ = std::make_unique<QProcess>();
  daemon_->setProcessChannelMode(QProcess::MergedChannels);
  daemon_->start(QStringLiteral("avahi-daemon"),
                 {QStringLiteral("-f"), config, QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"),
                  QStringLiteral("--no-rlimits"), QStringLiteral("--no-proc-title")});
  if (!daemon_->waitForStarted(5000)) return QStringLiteral("avahi-daemon did not start: ") + daemon_->errorString();
  // Server state 2 is "running": its host name is established and it publishes.
  const auto running = [&] {
    QProcess query;
    query.start(QStringLiteral("dbus-send"),
                {QStringLiteral("--system"), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=org.freedesktop.Avahi"), QStringLiteral("/"),
                 QStringLiteral("org.freedesktop.Avahi.Server.GetState")});
    // Until the daemon owns its bus name, dbus-send prints no reply on standard output, so the
    // check is false and polling goes on.
    return query.waitForFinished(5000) && query.readAllStandardOutput().trimmed().endsWith("int32 2");
  };
  if (!waitUntil(running, std::chrono::seconds(15))) return QStringLiteral("avahi-daemon did not come up: ") + daemonLog();
  return {};
}

void AvahiLab::stopDaemon() {
  if (!daemon_) return;
  daemon_->terminate();
  if (!daemon_->waitForFinished(5000)) {
    daemon_->kill();
    daemon_->waitForFinished(5000);
  }
  // startDaemon does nothing while daemon_ is set, so a restart depends on this reset.
  daemon_.reset();
}

bool AvahiLab::isDaemonRunning() const { return daemon_ && daemon_->state() == QProcess::Running; }

// readAll consumes the output: each call returns only what arrived since the previous one.
QString AvahiLab::daemonLog() const { return daemon_ ? QString::fromLocal8Bit(daemon_->readAll()) : QString(); }

}  // namespace pelmora::test
