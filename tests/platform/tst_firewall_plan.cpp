// From the port dialog's field texts to the one elevated command, and the texts the
// dialog shows for each outcome.

#include "l10n/translations.h"
#include "platform/firewall_outcome_text.h"
#include "platform/firewall_plan.h"

#include <QProcess>
#include <QTest>

using namespace pelmora;

using PortsOrError = std::variant<FirewallPorts, FirewallFieldError>;
// The data tables store their cells by metatype, so a type used in addColumn and QFETCH has to be
// declared here first.
Q_DECLARE_METATYPE(PortsOrError)
Q_DECLARE_METATYPE(FirewallBackend)
Q_DECLARE_METATYPE(FirewallResult)

class FirewallPlanTest : public QObject {
  Q_OBJECT

 private slots:
  void readsThePortsFromTheFields_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("multicast");
    QTest::addColumn<PortsOrError>("expected");
    // QTest wants each streamed value to have the column's exact type, so both outcomes are
    // wrapped in the variant here instead of being streamed as FirewallPorts or
    // FirewallFieldError.
    const auto ports = [](int port, int multicast) { return PortsOrError(FirewallPorts{port, multicast}); };
    const PortsOrError badPort = FirewallFieldError{FirewallField::port};
    const PortsOrError badMulticast = FirewallFieldError{FirewallField::multicast};
    const QString group = QStringLiteral("224.0.0.192");
    // A group without a port of its own takes the number from the port field, so 41284 appears
    // twice.
    QTest::newRow("defaults") << "41284" << group << ports(41284, 41284);
    QTest::newRow("port empty") << "" << group << badPort;
    QTest::newRow("port 0") << "0" << group << badPort;
    QTest::newRow("port 65536") << "65536" << group << badPort;
    QTest::newRow("port 65535") << "65535" << group << ports(65535, 65535);
    QTest::newRow("port 1") << "1" << group << ports(1, 1);
    QTest::newRow("port with blanks") << " 8080 " << group << ports(8080, 8080);
    QTest::newRow("port 80a") << "80a" << group << badPort;
    QTest::newRow("port +80") << "+80" << group << badPort;
    // Too large for 32 bits: it has to come back as a field error, not as some wrapped number that
    // happens to lie in the range.
    QTest::newRow("port 99999999999") << "99999999999" << group << badPort;
    QTest::newRow("group with port") << "41284" << group + ":5000" << ports(41284, 5000);
    QTest::newRow("group with blanks") << "41284" << " " + group + ":5000 " << ports(41284, 5000);
    QTest::newRow("group port 0") << "41284" << group + ":0" << badMulticast;
    // A colon with nothing after it is an error and does not fall back to the port field, unlike a
    // group with no colon at all.
    QTest::newRow("group port empty") << "41284" << group + ":" << badMulticast;
    QTest::newRow("group port 70000") << "41284" << group + ":70000" << badMulticast;
    QTest::newRow("group port text") << "41284" << group + ":abc" << badMulticast;
    QTest::newRow("a second colon") << "41284" << group + ":5000:9" << badMulticast;
    QTest::newRow("no group") << "41284" << ":5000" << badMulticast;
    QTest::newRow("unicast group") << "41284" << "192.168.0.1:5000" << badMulticast;
    QTest::newRow("both bad: the port first") << "0" << group + ":0" << badPort;
  }
  void readsThePortsFromTheFields() {
    QFETCH(QString, port);
    QFETCH(QString, multicast);
    QFETCH(PortsOrError, expected);
    QCOMPARE(firewallPortsFromFields(port, multicast), expected);
  }

  void passesTheNumbersAsArgumentsOfAFixedScript_data() {
    QTest::addColumn<FirewallBackend>("backend");
    QTest::newRow("firewalld") << FirewallBackend::firewalld;
    QTest::newRow("ufw") << FirewallBackend::ufw;
  }
  void passesTheNumbersAsArgumentsOfAFixedScript() {
    QFETCH(FirewallBackend, backend);
    const auto built = buildFirewallPlan(backend, QStringLiteral("8080"), QStringLiteral("224.0.0.192:5000"));
    QVERIFY(std::holds_alternative<FirewallPlan>(built));
    const FirewallPlan plan = std::get<FirewallPlan>(built);
    QCOMPARE(plan.backend, backend);
    QCOMPARE(plan.ports, (FirewallPorts{8080, 5000}));
    QCOMPARE(plan.program, QStringLiteral("pkexec"));
    // The six are /bin/sh, -c, the script, sh, 8080 and 5000. The word after a -c script becomes
    // its $0, so the placeholder sh is needed for the ports to arrive as $1 and $2.
    QCOMPARE(plan.arguments.size(), 6);
    QCOMPARE(plan.arguments.mid(0, 2), (QStringList{"/bin/sh", "-c"}));
    QCOMPARE(plan.arguments.mid(3), (QStringList{"sh", "8080", "5000"}));
    const QString script = plan.arguments[2];
    // Field values must not become shell source. The numbers are absent from the script, and the
    // same backend with ports 1 and 2 gives the same text.
    QVERIFY(!script.contains(QStringLiteral("8080")) && !script.contains(QStringLiteral("5000")));
    QCOMPARE(firewallPlanFor(backend, {1, 2}).arguments[2], script);

    QProcess syntax;
    // With -n the shell parses the script without running it, so a syntax error shows in the exit
    // code and no firewall is touched.
    syntax.start(QStringLiteral("/bin/sh"), {QStringLiteral("-n"), QStringLiteral("-c"), script});
    QVERIFY(syntax.waitForFinished(10000));
    QCOMPARE(syntax.exitCode(), 0);
  }

  // std::get throws when the variant holds the other type, so a plan built from a bad field fails
  // here as well.
  void aBadFieldBuildsNoPlan() {
    QCOMPARE(std::get<FirewallFieldError>(buildFirewallPlan(FirewallBackend::ufw, "80a", "224.0.0.192")).field,
             FirewallField::port);
    QCOMPARE(std::get<FirewallFieldError>(buildFirewallPlan(FirewallBackend::ufw, "80", "224.0.0.192:0")).field,
             FirewallField::multicast);
  }

  void namesEachOutcome_data() {
    QTest::addColumn<FirewallResult>("result");
    QTest::addColumn<QString>("english");
    QTest::newRow("field") << FirewallResult::fieldError << "Enter a port from 1 to 65535.";
    QTest::newRow("none") << FirewallResult::noFirewall << "No active firewall was found. Nothing needs to be opened.";
    QTest::newRow("updated") << FirewallResult::updated << "The firewall rules for Pelmora were updated.";
    QTest::newRow("refused") << FirewallResult::nothingChanged << "Permission was not given. Nothing was changed.";
    QTest::newRow("failed") << FirewallResult::failed << "The firewall rules could not be updated.";
  }
  void namesEachOutcome() {
    QFETCH(FirewallResult, result);
    QFETCH(QString, english);
    // No field is named here, and the fieldError row then expects the text about the port.
    const FirewallOutcome outcome{result, std::nullopt, {}};
    QCOMPARE(firewallOutcomeText(outcome, *Translations::build(AppLocale::en)), english);
    // The German wording is not pinned, only that it exists and differs from the English.
    const QString german = firewallOutcomeText(outcome, *Translations::build(AppLocale::de));
    QVERIFY(!german.isEmpty() && german != english);
  }

  // The same result as the "field" row above, but with the multicast field named the message is
  // the group's own.
  void namesTheMulticastFieldsOwnError() {
    const FirewallOutcome outcome{FirewallResult::fieldError, FirewallField::multicast, {}};
    QCOMPARE(firewallOutcomeText(outcome, *Translations::build(AppLocale::en)),
             Translations::build(AppLocale::en)->multicastGroupInvalid());
  }
};

QTEST_GUILESS_MAIN(FirewallPlanTest)
#include "tst_firewall_plan.moc"
