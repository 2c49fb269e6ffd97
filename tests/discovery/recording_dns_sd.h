/*
 * Stands in for DNS-SD in the controller tests, where each call is noted in steps and may then
 * wait or fail.
 */
#pragma once

#include "discovery/dns_sd_control.h"

#include <QCoro/QCoroTimer>

#include <QStringList>

#include <chrono>
#include <stdexcept>

namespace pelmora::test {

// The DNS-SD side of a restart, as the steps it was asked for.
class RecordingDnsSd : public DnsSdControl {
 public:
  QCoro::Task<> startAdvertising(int port) override { co_await step(QStringLiteral("advertise %1").arg(port)); }
  QCoro::Task<> stopAdvertising() override { co_await step("stop advertising"); }
  QCoro::Task<> startBrowse() override { co_await step("browse"); }
  QCoro::Task<> stopBrowse() override { co_await step("stop browse"); }

  QStringList steps;
  std::chrono::milliseconds delay{0};
  QString failOn;

 private:
  QCoro::Task<> step(QString name) {
    // Noted before the wait and the failure, so steps lists attempts, also refused ones. failOn
    // must equal the whole text, such as "advertise 41284".
    steps << name;
    if (delay.count() > 0) co_await QCoro::sleepFor(delay);
    if (name == failOn) throw std::runtime_error(("refused: " + name).toStdString());
  }
};

}  // namespace pelmora::test
