#pragma once

#include "discovery/peer_probe.h"

#include <QCoro/QCoroTimer>

#include <QStringList>

#include <chrono>
#include <map>

namespace pelmora::test {

// The peers on the other end of the TCP probes, as the test scripts them: which
// endpoint answers as which device, and how long it takes. Like the real client, an
// answer whose fingerprint is not the expected one counts as none.
class ScriptedPeers : public PeerProbe {
 public:
  QCoro::Task<std::optional<Device>> fetchInfo(bool announce, QString address, int port,
                                               std::optional<QString> expected) override {
    calls << QStringLiteral("info %1:%2%3%4")
                 .arg(address)
                 .arg(port)
                 .arg(expected ? " expecting " + *expected : QString())
                 .arg(announce ? " announce" : "");
    co_return co_await answer(address, port, expected);
  }

  QCoro::Task<std::optional<Device>> postHello(std::optional<QString> expected, QString address, int port) override {
    calls << QStringLiteral("hello %1:%2%3").arg(address).arg(port).arg(expected ? " expecting " + *expected : QString());
    co_return co_await answer(address, port, expected);
  }

  // A peer whose server answers at the device's address and port.
  void up(const Device& device) { peers[key(device.ip, device.port)] = device; }
  void down(const QString& address, int port) { peers.erase(key(address, port)); }

  // Calls whose text starts with the prefix.
  QStringList callsStartingWith(const QString& prefix) const {
    QStringList matching;
    for (const QString& call : calls) {
      if (call.startsWith(prefix)) matching << call;
    }
    return matching;
  }

  std::map<QString, Device> peers;
  std::chrono::milliseconds delay{5};
  QStringList calls;
  int running = 0;
  int peak = 0;

 private:
  static QString key(const QString& address, int port) { return address + ':' + QString::number(port); }

  QCoro::Task<std::optional<Device>> answer(QString address, int port, std::optional<QString> expected) {
    peak = std::max(peak, ++running);
    co_await QCoro::sleepFor(delay);
    --running;
    const auto found = peers.find(key(address, port));
    if (found == peers.end()) co_return std::nullopt;
    if (expected && expected->toLower() != found->second.fingerprint.toLower()) co_return std::nullopt;
    // A copy: QCoro moves from an lvalue handed to co_return when it converts it.
    co_return std::optional<Device>(found->second);
  }
};

}  // namespace pelmora::test
