/*
 * Turns a firewall outcome into one translated sentence, without side effects; what the command
 * printed is not part of it.
 */
#include "platform/firewall_outcome_text.h"

#include "l10n/translations.h"

namespace pelmora {

QString firewallOutcomeText(const FirewallOutcome& outcome, const Translations& texts) {
  switch (outcome.result) {
    case FirewallResult::fieldError:
      // A field error that carries no field compares unequal to multicast and so gets the port
      // text.
      return outcome.field == FirewallField::multicast ? texts.multicastGroupInvalid() : texts.portOutOfRange();
    case FirewallResult::noFirewall:
      return texts.firewallNotFound();
    case FirewallResult::updated:
      return texts.firewallUpdated();
    case FirewallResult::nothingChanged:
      return texts.firewallNothingChanged();
    case FirewallResult::failed:
      return texts.firewallUpdateFailed();
  }
  return texts.firewallUpdateFailed();
}

}  // namespace pelmora
