#pragma once

#include <QDateTime>
#include <QString>

namespace pelmora {

// A new pairing id: a time-based (version 1) UUID as 32 lowercase hex digits without
// dashes. Node and clock sequence are random for every id, so an id never carries this
// machine's hardware address and two ids cannot be linked to one device.
QString newPairingId();

// The same for a given moment; what newPairingId uses with the current time.
QString pairingIdAt(const QDateTime& time);

}  // namespace pelmora
