#pragma once

#include "core/models/json_codec.h"

namespace pelmora {

// A peer endpoint that answered for a DNS-SD service, kept per service instance name
// so that the loss of the service can point at the device.
struct MdnsEndpoint {
  QString ip;
  int port = 0;
  QString fingerprint;

  friend bool operator==(const MdnsEndpoint&, const MdnsEndpoint&) = default;
};

template <>
struct RecordTraits<MdnsEndpoint> {
  static constexpr const char* name = "MdnsEndpoint";
  static auto fields() {
    return std::make_tuple(field("ip", &MdnsEndpoint::ip), field("port", &MdnsEndpoint::port),
                           field("fingerprint", &MdnsEndpoint::fingerprint));
  }
};

}  // namespace pelmora
