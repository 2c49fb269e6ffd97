#pragma once

#include "core/models/device.h"
#include "core/models/port.h"

namespace pelmora {

// Heads every RegisterDto, UDP announcement and DNS-SD advert this device sends.
inline const QString protocolVersion = QStringLiteral("F10");

// Peers of other protocol generations are refused.
inline bool isSupportedProtocolVersion(const QString& version) { return version.startsWith(QLatin1Char('F')); }

// A device's description of itself, sent by info and hello and inside pairing.
struct RegisterDto {
  QString alias;
  std::optional<QString> deviceModel;
  std::optional<DeviceType> deviceType;
  QString fingerprint;
  std::optional<qint64> port;
  QString version;

  friend bool operator==(const RegisterDto&, const RegisterDto&) = default;
};

template <>
struct RecordTraits<RegisterDto> {
  static constexpr const char* name = "RegisterDto";
  static auto fields() {
    return std::make_tuple(field("alias", &RegisterDto::alias), field("deviceModel", &RegisterDto::deviceModel),
                           field("deviceType", &RegisterDto::deviceType),
                           field("fingerprint", &RegisterDto::fingerprint), field("port", &RegisterDto::port),
                           field("version", &RegisterDto::version));
  }
};

// The device an answer or a hello describes: the address is where the request went or
// came from, never anything the peer wrote; its port when valid, else `port`.
inline Device deviceFromRegisterDto(const RegisterDto& dto, const QString& address, int port) {
  return Device{address,
                dto.port && isValidPort(*dto.port) ? int(*dto.port) : port,
                dto.fingerprint,
                dto.alias,
                dto.deviceModel,
                dto.deviceType.value_or(DeviceType::unknown)};
}

}  // namespace pelmora
