/*
 * Translates between the stored settings and the texts and switches of the port and discovery
 * dialog. One method fills the fields; the other starts from the stored values, lays each field
 * that parses over them, and answers either complete values or the fields in error. Neither stores
 * anything, so that is left to the caller.
 */
#include "ui/settings/port_discovery_form.h"

#include "core/models/multicast_endpoint.h"
#include "core/models/port.h"
#include "discovery/scan_addresses.h"

namespace pelmora {

namespace {

// An empty field means "no range": the scans sweep the local subnets.
std::optional<std::optional<QString>> rangeOf(const QString& text) {
  // The outer optional says whether the text is acceptable, the inner one whether it names a
  // range: blanks give an engaged outer with an empty inner, unparsable text an empty outer.
  const QString range = text.trimmed();
  if (range.isEmpty()) return std::optional<QString>();
  if (parseScanIpRange(range).empty()) return std::nullopt;
  return std::optional<QString>(range);
}

}  // namespace

PortDiscoveryFields PortDiscoveryForm::fieldsOf(const SettingsState& settings) {
  return PortDiscoveryFields{
      .portText = QString::number(settings.port),
      .multicastText = multicastText(MulticastEndpoint{settings.multicastGroup, settings.multicastPort}),
      .scanIpRangeText = settings.scanIpRange.value_or(QString()),
      .multicastScan = settings.multicastScan,
      .mdnsScan = settings.mdnsScan,
      .fullNetScan = settings.fullNetScan,
  };
}

PortDiscoveryReading PortDiscoveryForm::read(const PortDiscoveryFields& fields, const SettingsState& stored) {
  PortDiscoveryErrors errors;
  PortDiscoveryValues values{
      .port = stored.port,
      .multicastGroup = stored.multicastGroup,
      .multicastPort = stored.multicastPort,
      .multicastScan = fields.multicastScan,
      .mdnsScan = fields.mdnsScan,
      .fullNetScan = fields.fullNetScan,
      .scanIpRange = stored.scanIpRange,
  };

  // The port has no switch, so bad text is an error in any case.
  if (const std::optional<int> port = portFromText(fields.portText.trimmed())) {
    values.port = *port;
  } else {
    errors.port = true;
  }

  const auto multicast = parseMulticastText(fields.multicastText);
  if (const auto* endpoint = std::get_if<MulticastEndpoint>(&multicast)) {
    values.multicastGroup = endpoint->group;
    values.multicastPort = endpoint->port;
  } else if (fields.multicastScan) {
    errors.multicast = true;
  }

  // This tests the outer optional, so an emptied field passes and clears the stored range.
  if (const auto range = rangeOf(fields.scanIpRangeText)) {
    values.scanIpRange = *range;
  } else if (fields.fullNetScan) {
    errors.scanIpRange = true;
  }

  // Checked last, so one reading can mark several fields.
  if (errors.any()) return errors;
  return values;
}

}  // namespace pelmora
