/*
 * Edits a copy of the port and discovery settings and writes it back only on a successful submit.
 * The setters change the copy through edit; submit reads it against the current settings,
 * publishes the field errors, then stores the values and announces the port. The firewall path
 * works on the typed texts without storing them and reports a bad field through the same error
 * flags.
 */
#include "ui/settings/port_discovery_dialog_model.h"

#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "platform/firewall_outcome_text.h"
#include "platform/firewall_rules.h"

#include <QPointer>

namespace pelmora {

namespace {
const Logger log("Settings");
}

PortDiscoveryDialogModel::PortDiscoveryDialogModel(SettingsService& settings, FirewallRules* firewall, QObject* parent)
    : QObject(parent), settings_(settings), firewall_(firewall), fields_(PortDiscoveryForm::fieldsOf(settings.state())) {}

template <class Change>
void PortDiscoveryDialogModel::edit(Change change) {
  // Comparing the whole copy before and after keeps a setter that changes nothing silent, so a
  // two-way binding does not echo back and forth.
  const PortDiscoveryFields before = fields_;
  change(fields_);
  if (fields_ != before) emit fieldsChanged();
}

void PortDiscoveryDialogModel::setPortText(const QString& text) { edit([&](auto& f) { f.portText = text; }); }
void PortDiscoveryDialogModel::setMulticastText(const QString& text) { edit([&](auto& f) { f.multicastText = text; }); }
void PortDiscoveryDialogModel::setScanIpRangeText(const QString& text) {
  edit([&](auto& f) { f.scanIpRangeText = text; });
}
void PortDiscoveryDialogModel::setMulticastScan(bool on) { edit([&](auto& f) { f.multicastScan = on; }); }
void PortDiscoveryDialogModel::setMdnsScan(bool on) { edit([&](auto& f) { f.mdnsScan = on; }); }
void PortDiscoveryDialogModel::setFullNetScan(bool on) { edit([&](auto& f) { f.fullNetScan = on; }); }

QString PortDiscoveryDialogModel::portError() const {
  // Only a flag is kept; the text is made at each read, in the language current at that moment.
  return errors_.port ? currentTranslations().portOutOfRange() : QString();
}
QString PortDiscoveryDialogModel::multicastError() const {
  return errors_.multicast ? currentTranslations().multicastGroupInvalid() : QString();
}
QString PortDiscoveryDialogModel::scanIpRangeError() const {
  return errors_.scanIpRange ? currentTranslations().invalidIpRange() : QString();
}

bool PortDiscoveryDialogModel::submit() {
  const PortDiscoveryReading reading = PortDiscoveryForm::read(fields_, settings_.state());
  // A reading holds either errors or values. Values are turned into an empty set of errors, so a
  // corrected field loses its old message on the next submit.
  const PortDiscoveryErrors errors =
      std::holds_alternative<PortDiscoveryErrors>(reading) ? std::get<PortDiscoveryErrors>(reading) : PortDiscoveryErrors{};
  if (errors != errors_) {
    errors_ = errors;
    emit errorsChanged();
  }
  // This return must stay ahead of the std::get below, which throws when the reading holds errors
  // instead of values.
  if (errors.any()) return false;
  try {
    settings_.setPortAndDiscovery(std::get<PortDiscoveryValues>(reading));
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Storing the port and discovery settings failed"), QString::fromUtf8(error.what()));
    emit storeFailed(QString::fromUtf8(error.what()));
    return false;
  }
  // The port is read back from the settings after the write, not taken from the typed text.
  emit accepted(settings_.state().port);
  return true;
}

// The task is not awaited: a QCoro task starts at once and runs on by itself, and its result
// arrives through signals.
void PortDiscoveryDialogModel::addFirewallRules() { runAddFirewallRules(); }

QCoro::Task<> PortDiscoveryDialogModel::runAddFirewallRules() {
  if (!firewall_) co_return;
  // The dialog may be destroyed while the firewall commands run, so no member may be touched after
  // the wait before this pointer is checked.
  QPointer<PortDiscoveryDialogModel> self(this);
  const FirewallOutcome outcome = co_await firewall_->addFirewallRules(fields_.portText, fields_.multicastText);
  if (!self) co_return;
  // Both flags are set anew from the one failed field: a bad multicast group marks its own field
  // and clears an earlier port error. The scan range is not part of this check and keeps its flag.
  if (outcome.field) {
    // The same rule as a confirm: the field that failed says so under it.
    errors_.port = *outcome.field == FirewallField::port;
    errors_.multicast = *outcome.field == FirewallField::multicast;
    emit errorsChanged();
    co_return;
  }
  emit firewallDone(firewallOutcomeText(outcome, currentTranslations()), outcome.output);
}

}  // namespace pelmora
