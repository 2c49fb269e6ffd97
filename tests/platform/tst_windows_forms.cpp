// The Windows build's firewall batch and login-start value, as text.

#include "platform/windows/netsh_batch.h"
#include "platform/windows/run_value.h"

#include <QTest>

using namespace pelmora;

Q_DECLARE_METATYPE(std::optional<QString>)

class WindowsFormsTest : public QObject {
  Q_OBJECT

 private slots:
  void writesTheElevatedNetshBatch() {
    // The first port goes into the TCP rule and the second into the UDP rule. Two different
    // numbers show that they are not swapped.
    const auto commands = netshFirewallCommands(QStringLiteral("C:\\P\\p.exe"), {41284, 5000});
    QVERIFY(commands);
    // The old rules are deleted before the new ones are added, because netsh accepts several rules
    // of the same name and repeated runs would pile them up. The commands are joined with a single
    // &, which carries on after a failure, such as deleting a rule that does not exist yet. The
    // pause keeps the console open for reading.
    QCOMPARE(elevatedConsoleArguments(*commands),
             (QStringList{
                 "-Command",
                 "Start-Process -Verb RunAs cmd.exe -Args '/c', "
                 "'netsh advfirewall firewall delete rule name=\"Pelmora\" & "
                 "netsh advfirewall firewall delete rule name=\"Pelmora mDNS\" & "
                 "netsh advfirewall firewall add rule name=\"Pelmora\" program=\"C:\\P\\p.exe\" dir=IN action=ALLOW "
                 "enable=YES protocol=TCP localport=41284 & "
                 "netsh advfirewall firewall add rule name=\"Pelmora\" program=\"C:\\P\\p.exe\" dir=IN action=ALLOW "
                 "enable=YES protocol=UDP localport=5000 & "
                 "netsh advfirewall firewall add rule name=\"Pelmora mDNS\" dir=IN action=ALLOW enable=YES "
                 "protocol=UDP localport=5353 & echo. & pause'",
             }));
  }

  // The whole batch is one single-quoted PowerShell literal, in which a quote is written twice:
  // Bob's becomes Bob''s. A lone quote would end the literal in the middle of the path.
  void doublesTheQuoteOfThePowershellLiteral() {
    const auto commands = netshFirewallCommands(QStringLiteral("C:\\Bob's apps\\p.exe"), {41284, 41284});
    QVERIFY(commands);
    // Item 0 is the -Command switch, and item 1 is the text PowerShell runs.
    const QString batch = elevatedConsoleArguments(*commands).at(1);
    QVERIFY(batch.contains(QStringLiteral("program=\"C:\\Bob''s apps\\p.exe\"")));
    // Only the literal's own quotes stay single: around /c and around the batch.
    QCOMPARE(QString(batch).remove(QStringLiteral("''")).count(u'\''), 4);
  }

  // cmd expands %TEMP% even between double quotes, a double quote would end the quoted program
  // path, and a line break would end the command. Such paths give no commands at all.
  void refusesPathsThatCmdWouldExpandOrSplit_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("percent") << "C:\\%TEMP%\\p.exe";
    QTest::newRow("double quote") << "C:\\a\"b\\p.exe";
    QTest::newRow("newline") << "C:\\a\nb\\p.exe";
    QTest::newRow("carriage return") << "C:\\a\rb\\p.exe";
    QTest::newRow("empty") << "";
  }
  void refusesPathsThatCmdWouldExpandOrSplit() {
    QFETCH(QString, path);
    QCOMPARE(netshFirewallCommands(path, {41284, 5000}), std::nullopt);
  }

  void writesTheRunValue_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<QString>>("value");
    QTest::newRow("plain") << "C:\\P\\p.exe" << std::optional<QString>("\"C:\\P\\p.exe\" /startup");
    // A percent sign is kept as it is here, although the netsh batch refuses it. The quotes keep a
    // path with blanks apart from the argument.
    QTest::newRow("blank and percent") << "C:\\My 100%\\p.exe"
                                       << std::optional<QString>("\"C:\\My 100%\\p.exe\" /startup");
    // A path that cannot stand between the double quotes gives no value, and neither does an empty
    // one.
    QTest::newRow("double quote") << "C:\\a\"b\\p.exe" << std::optional<QString>();
    QTest::newRow("newline") << "C:\\a\nb.exe" << std::optional<QString>();
    QTest::newRow("empty") << "" << std::optional<QString>();
  }
  void writesTheRunValue() {
    QFETCH(QString, path);
    QFETCH(std::optional<QString>, value);
    QCOMPARE(autostartRunValue(path), value);
  }
};

QTEST_GUILESS_MAIN(WindowsFormsTest)
#include "tst_windows_forms.moc"
