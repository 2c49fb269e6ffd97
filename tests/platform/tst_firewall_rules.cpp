// Which firewall is active (a firewalld name on the private system bus, an injected
// ufw.conf) and the one pkexec call, through a shim on PATH that records its argv and
// runs nothing.

#include "core/container/block_on.h"
#include "platform/linux_firewall_rules.h"
#include "store_fixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace pelmora;

Q_DECLARE_METATYPE(std::optional<FirewallBackend>)
Q_DECLARE_METATYPE(FirewallResult)
Q_DECLARE_METATYPE(FirewallField)

namespace {

// Taken from the detector, so the fake claims the very name that is looked up.
const QString kFirewalld = QString::fromLatin1(FirewallDetector::firewalldService);

// A second connection to the system bus that owns firewalld's name while it lives.
class FakeFirewalld {
 public:
  // Uses a named connection apart from QDBusConnection::systemBus(), so the owner of the name and
  // the detector are different clients of the bus. owned_ stays false when the bus is out of reach
  // or the name is refused.
  FakeFirewalld() : bus_(QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("fake-firewalld"))) {
    owned_ = bus_.isConnected() && bus_.registerService(kFirewalld);
  }
  // Giving the name back lets the next test start without a firewalld. Dropping the connection's
  // entry lets the next fake connect afresh under the same connection name.
  ~FakeFirewalld() {
    bus_.unregisterService(kFirewalld);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-firewalld"));
  }
  bool owned() const { return owned_; }

 private:
  QDBusConnection bus_;
  bool owned_ = false;
};

}  // namespace

class FirewallRulesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Read when the test object is built, before init() first changes PATH, so the shim folder is
  // put in front of the same value each time and does not pile up.
  QByteArray originalPath_ = qgetenv("PATH");

  QString ufwConfig() const { return dir_.filePath(QStringLiteral("ufw.conf")); }
  QString argvLog() const { return dir_.filePath(QStringLiteral("pkexec-argv")); }
  QString shimFolder() const { return dir_.filePath(QStringLiteral("shim")); }

  void writeUfwConfig(const QByteArray& text) const {
    QFile file(ufwConfig());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

  // The arguments pkexec was given, or none when it never ran.
  std::optional<QStringList> recordedArgv() const {
    QFile file(argvLog());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QStringList argv;
    // The shim ends each argument with a NUL, which no argument can contain, so the blanks and
    // newlines of the script survive. For "a" and "b" the file holds a NUL b NUL and splits into
    // "a", "b" and an empty piece. A run without arguments gives an empty list, which differs from
    // nullopt.
    for (const QByteArray& arg : file.readAll().split('\0')) argv << QString::fromLocal8Bit(arg);
    argv.removeLast();  // after the last terminator
    return argv;
  }

  // Builds new rules for each call, and blockOn waits for the outcome, so a test can read the
  // shim's log as soon as this returns.
  FirewallOutcome add(const QString& port, const QString& multicast) {
    LinuxFirewallRules rules(FirewallDetector(QDBusConnection::systemBus(), ufwConfig()));
    return blockOn(rules.addFirewallRules(port, multicast));
  }

 private slots:
  void initTestCase() {
    QVERIFY(QDBusConnection::systemBus().isConnected());
    QVERIFY(QDir().mkpath(shimFolder()));
    const QString shim = shimFolder() + QStringLiteral("/pkexec");
    QFile file(shim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The log path and exit status come from the environment, which the shim inherits; the status
    // is 0 unless a test sets it. The echoed line goes to stdout, so tests can see that output
    // reaches the outcome.
    file.write("#!/bin/sh\n"
               "for arg in \"$@\"; do printf '%s\\0' \"$arg\"; done > \"$PELMORA_ARGV_LOG\"\n"
               "echo 'shim says hello'\n"
               "exit \"${PELMORA_SHIM_STATUS:-0}\"\n");
    // Closing flushes the script, and Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    QFile::setPermissions(shim, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PELMORA_ARGV_LOG", argvLog().toLocal8Bit());
  }

  // Clears what the test before left behind. A log that stayed would look like a pkexec call in
  // the tests that must not make one.
  void init() {
    QFile::remove(argvLog());
    QFile::remove(ufwConfig());
    // The shim folder comes first, so a lookup of pkexec finds the shim before an installed one.
    qputenv("PATH", shimFolder().toLocal8Bit() + ':' + originalPath_);
    qunsetenv("PELMORA_SHIM_STATUS");
  }

  void detectsTheActiveFirewall_data() {
    QTest::addColumn<bool>("firewalld");
    QTest::addColumn<QByteArray>("ufwConfig");
    QTest::addColumn<std::optional<FirewallBackend>>("expected");
    const std::optional<FirewallBackend> none;
    // Both are active in this row, and firewalld wins.
    QTest::newRow("firewalld before ufw") << true << QByteArray("ENABLED=yes\n")
                                          << std::optional(FirewallBackend::firewalld);
    QTest::newRow("firewalld alone") << true << QByteArray() << std::optional(FirewallBackend::firewalld);
    QTest::newRow("ufw enabled") << false << QByteArray("# comment\nENABLED=yes\nLOGLEVEL=low\n")
                                 << std::optional(FirewallBackend::ufw);
    QTest::newRow("ufw enabled, quoted") << false << QByteArray("ENABLED=\"yes\"\n")
                                         << std::optional(FirewallBackend::ufw);
    QTest::newRow("ufw disabled") << false << QByteArray("ENABLED=no\n") << none;
    QTest::newRow("ufw commented out") << false << QByteArray("#ENABLED=yes\n") << none;
    // Empty bytes mean that no file is written at all, not that it is empty.
    QTest::newRow("no ufw.conf") << false << QByteArray() << none;
  }
  void detectsTheActiveFirewall() {
    QFETCH(bool, firewalld);
    QFETCH(QByteArray, ufwConfig);
    QFETCH(std::optional<FirewallBackend>, expected);
    // Declared out here so that the name stays owned until the detector has answered.
    std::optional<FakeFirewalld> fake;
    if (firewalld) {
      fake.emplace();
      QVERIFY(fake->owned());
    }
    if (!ufwConfig.isEmpty()) writeUfwConfig(ufwConfig);
    // The fetched ufwConfig hides the method of that name, hence this->.
    const FirewallDetector detector(QDBusConnection::systemBus(), this->ufwConfig());
    QCOMPARE(blockOn(detector.activeFirewall()), expected);
  }

  void noSystemBusMeansNoFirewalld() {
    // Nothing listens at this path, so the connection comes back unconnected. The detector has to
    // read that as no firewalld and go on to ufw.conf.
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), "none");
    writeUfwConfig("ENABLED=yes\n");
    QCOMPARE(blockOn(FirewallDetector(none, ufwConfig()).activeFirewall()), std::optional(FirewallBackend::ufw));
  }

  void runsOnePkexecWithTheExactArguments_data() {
    QTest::addColumn<bool>("firewalld");
    QTest::newRow("firewalld") << true;
    QTest::newRow("ufw") << false;
  }
  void runsOnePkexecWithTheExactArguments() {
    QFETCH(bool, firewalld);
    std::optional<FakeFirewalld> fake;
    if (firewalld) fake.emplace();
    else writeUfwConfig("ENABLED=yes\n");
    // The blanks around 8080 must be gone by the time the number is an argument, as the plan below
    // is built from the bare numbers.
    const FirewallOutcome outcome = add(QStringLiteral(" 8080 "), QStringLiteral("224.0.0.192:5000"));
    QCOMPARE(outcome.result, FirewallResult::updated);
    QVERIFY(outcome.output.contains(QStringLiteral("shim says hello")));
    const FirewallPlan plan =
        firewallPlanFor(firewalld ? FirewallBackend::firewalld : FirewallBackend::ufw, FirewallPorts{8080, 5000});
    // The shim logs "$@", which leaves out the program name, so the log matches plan.arguments and
    // not the whole command.
    QCOMPARE(recordedArgv(), std::optional(plan.arguments));
  }

  void reportsWhatPkexecAnswered_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<FirewallResult>("expected");
    QTest::addColumn<bool>("warns");
    // pkexec itself exits with 126 when the dialog is dismissed and 127 when authorisation is not
    // obtained. Neither counts as a failure or logs a warning, while 1 stands for a command that
    // ran and failed.
    QTest::newRow("dialog dismissed") << QByteArray("126") << FirewallResult::nothingChanged << false;
    QTest::newRow("not authorised") << QByteArray("127") << FirewallResult::nothingChanged << false;
    QTest::newRow("a firewall command failed") << QByteArray("1") << FirewallResult::failed << true;
  }
  void reportsWhatPkexecAnswered() {
    QFETCH(QByteArray, status);
    QFETCH(FirewallResult, expected);
    QFETCH(bool, warns);
    writeUfwConfig("ENABLED=yes\n");
    qputenv("PELMORA_SHIM_STATUS", status);
    LogCapture logs;
    const FirewallOutcome outcome = add(QStringLiteral("41284"), QStringLiteral("224.0.0.192"));
    QCOMPARE(outcome.result, expected);
    QVERIFY(outcome.output.contains(QStringLiteral("shim says hello")));
    QCOMPARE(logs.hasWarning(QStringLiteral("CmdHelper"), QStringLiteral("firewall")), warns);
  }

  void withoutPkexecNothingRunsAndItSaysSo() {
    writeUfwConfig("ENABLED=yes\n");
    // This replaces PATH instead of extending it. The folder is never created, so neither the shim
    // nor an installed pkexec can be found.
    qputenv("PATH", dir_.filePath(QStringLiteral("empty")).toLocal8Bit());
    LogCapture logs;
    const FirewallOutcome outcome = add(QStringLiteral("41284"), QStringLiteral("224.0.0.192"));
    QCOMPARE(outcome.result, FirewallResult::failed);
    QVERIFY(logs.hasWarning(QStringLiteral("CmdHelper"), QStringLiteral("Could not run command as admin")));
  }

  void runsNothingWhenNoFirewallIsActive() {
    writeUfwConfig("ENABLED=no\n");
    // Compares the whole outcome: no field is named and no output is kept.
    QCOMPARE(add(QStringLiteral("41284"), QStringLiteral("224.0.0.192")),
             (FirewallOutcome{FirewallResult::noFirewall, std::nullopt, {}}));
    QCOMPARE(recordedArgv(), std::nullopt);
  }

  void aBadFieldRunsNothing_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("multicast");
    QTest::addColumn<FirewallField>("field");
    QTest::newRow("port") << "80a" << "224.0.0.192" << FirewallField::port;
    QTest::newRow("multicast") << "41284" << "224.0.0.192:0" << FirewallField::multicast;
  }
  void aBadFieldRunsNothing() {
    QFETCH(QString, port);
    QFETCH(QString, multicast);
    QFETCH(FirewallField, field);
    // An active firewall is present, so only the bad field can be what stops the call.
    FakeFirewalld fake;
    QCOMPARE(add(port, multicast), (FirewallOutcome{FirewallResult::fieldError, field, {}}));
    QCOMPARE(recordedArgv(), std::nullopt);
  }
};

QTEST_GUILESS_MAIN(FirewallRulesTest)
#include "tst_firewall_rules.moc"
