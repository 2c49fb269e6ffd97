/*
 * Checks the dialog's two fields, asks the detector for the active firewall and runs one elevated
 * command through the runner, turning each way this can end into a FirewallOutcome. The public
 * method wraps openPorts, so a standard exception also comes back as an outcome. Failures are
 * logged; a field error, an absent firewall and a refused authentication are not.
 */
#include "platform/linux_firewall_rules.h"

#include "core/logging/logger.h"

namespace pelmora {

namespace {

const Logger log("CmdHelper");

// pkexec's own statuses: the authentication dialog was dismissed, or not authorised.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

}  // namespace

LinuxFirewallRules::LinuxFirewallRules(FirewallDetector detector, std::shared_ptr<FirewallCommandRunner> runner)
    : detector_(std::move(detector)), runner_(std::move(runner)) {}

QCoro::Task<FirewallOutcome> LinuxFirewallRules::addFirewallRules(QString portText, QString multicastText) {
  try {
    // An exception from openPorts surfaces at this co_await, so the await must stay inside the
    // try.
    co_return co_await openPorts(std::move(portText), std::move(multicastText));
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Could not run command as admin"), QString::fromUtf8(error.what()));
    co_return FirewallOutcome{FirewallResult::failed, std::nullopt, QString::fromUtf8(error.what())};
  }
}

QCoro::Task<FirewallOutcome> LinuxFirewallRules::openPorts(QString portText, QString multicastText) {
  // The fields first: a typing error is shown on its field before anything is asked.
  const auto ports = firewallPortsFromFields(portText, multicastText);
  if (const auto* error = std::get_if<FirewallFieldError>(&ports)) {
    co_return FirewallOutcome{FirewallResult::fieldError, error->field, {}};
  }
  const std::optional<FirewallBackend> backend = co_await detector_.activeFirewall();
  if (!backend) co_return FirewallOutcome{FirewallResult::noFirewall, std::nullopt, {}};

  const CommandResult result = co_await runner_->run(firewallPlanFor(*backend, std::get<FirewallPorts>(ports)));
  // Tested first, so that the exit code is read only for a command that ran.
  if (!result.started) {
    log.warning(QStringLiteral("Could not run command as admin"), result.output);
    co_return FirewallOutcome{FirewallResult::failed, std::nullopt, result.output};
  }
  if (result.exitCode == 0) co_return FirewallOutcome{FirewallResult::updated, std::nullopt, result.output};
  // Statuses 126 and 127 end here without a warning; the script's own 1 and 2 fall through to
  // failed.
  if (result.exitCode == kPkexecDismissed || result.exitCode == kPkexecNotAuthorized) {
    co_return FirewallOutcome{FirewallResult::nothingChanged, std::nullopt, result.output};
  }
  log.warning(QStringLiteral("Updating the firewall rules failed with status %1").arg(result.exitCode), result.output);
  co_return FirewallOutcome{FirewallResult::failed, std::nullopt, result.output};
}

}  // namespace pelmora
