/*
 * Builds the text of the commands that renew the inbound firewall rules, and the PowerShell
 * arguments that run them; nothing is executed here. The path is checked before it is placed in
 * double quotes, and the joined batch is then quoted once more for PowerShell.
 */
#include "platform/windows/netsh_batch.h"

#include <algorithm>

namespace pelmora {

namespace {

const QString kRuleName = QStringLiteral("Pelmora");
const QString kMdnsRuleName = QStringLiteral("Pelmora mDNS");

// cmd.exe expands a percent sign even inside double quotes, so quoting the path does not cover it.
bool unsafeInCmd(QChar c) { return c == u'%' || c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7f; }

}  // namespace

std::optional<QStringList> netshFirewallCommands(const QString& executablePath, FirewallPorts ports) {
  if (executablePath.isEmpty() || std::any_of(executablePath.begin(), executablePath.end(), unsafeInCmd)) {
    return std::nullopt;
  }
  const QString rule = QStringLiteral("netsh advfirewall firewall ");
  const QString programRule = rule + QStringLiteral("add rule name=\"%1\" program=\"%2\" dir=IN action=ALLOW "
                                                    "enable=YES protocol=%3 localport=%4");
  // The deletes must come first: netsh adds a rule even if its name is taken, so repeated runs
  // would pile up duplicates. The TCP and UDP rules share a name, so one delete clears both.
  return QStringList{
      rule + QStringLiteral("delete rule name=\"%1\"").arg(kRuleName),
      rule + QStringLiteral("delete rule name=\"%1\"").arg(kMdnsRuleName),
      programRule.arg(kRuleName, executablePath, QStringLiteral("TCP"), QString::number(ports.port)),
      programRule.arg(kRuleName, executablePath, QStringLiteral("UDP"), QString::number(ports.multicastPort)),
      rule + QStringLiteral("add rule name=\"%1\" dir=IN action=ALLOW enable=YES protocol=UDP localport=%2")
                 .arg(kMdnsRuleName, QString::number(mdnsPort)),
  };
}

// A single & runs the next command even after a failure, such as a delete that finds no rule.
QStringList elevatedConsoleArguments(const QStringList& commands) {
  // One PowerShell literal in single quotes: a quote inside it is written twice.
  QString batch = commands.join(QStringLiteral(" & "));
  batch.replace(u'\'', QStringLiteral("''"));
  return {QStringLiteral("-Command"),
          QStringLiteral("Start-Process -Verb RunAs cmd.exe -Args '/c', '") + batch + QStringLiteral(" & echo. & pause'")};
}

}  // namespace pelmora
