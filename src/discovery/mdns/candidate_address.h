#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace pelmora {

// Four decimal parts of 0..255 as one number, the first part highest; none otherwise.
std::optional<std::uint32_t> parseIPv4(const QString& text);

// 10/8, 172.16/12 and 192.168/16.
bool isPrivateIPv4(const QString& text);
// 169.254/16.
bool isLinkLocalIPv4(const QString& text);
// The text is an IPv4 address literal in dotted-quad form.
bool isIPv4Literal(const QString& text);

// Whether a peer's address may be tried at all: "this network" (0/8), loopback (127/8),
// multicast (224/4) and reserved or broadcast (240/4) never reach a peer's server, and a
// peer naming them would only make us probe ourselves or the void.
bool isReachableCandidateAddress(const QString& text);

// How promising an address of a peer is: its known address first, then addresses in one
// of our /24 networks, then our /16 networks (earlier local addresses first), then
// other private, then link-local addresses.
int scoreCandidateAddress(const QString& address, const QStringList& localIps,
                          const std::optional<QString>& knownIp);

}  // namespace pelmora
