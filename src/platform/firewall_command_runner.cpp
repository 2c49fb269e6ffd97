#include "platform/firewall_command_runner.h"

#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace pelmora {

QCoro::Task<CommandResult> FirewallCommandRunner::run(FirewallPlan plan) {
  // QCoro would wait out its start time-out for a program that is not there.
  if (QStandardPaths::findExecutable(plan.program).isEmpty()) {
    co_return CommandResult{false, -1, plan.program + QStringLiteral(": not found")};
  }
  auto process = std::make_unique<QProcess>();
  process->setProcessChannelMode(QProcess::MergedChannels);
  // The password prompt and the firewall tools may take as long as the user does.
  const bool started = co_await qCoro(*process).start(plan.program, plan.arguments);
  if (!started) co_return CommandResult{false, -1, process->errorString()};
  if (process->state() != QProcess::NotRunning) co_await qCoro(process.get(), &QProcess::finished);
  CommandResult result;
  result.started = true;
  result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  result.output = QString::fromLocal8Bit(process->readAll());
  co_return result;
}

}  // namespace pelmora
