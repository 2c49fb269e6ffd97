#include "ui/devices/add_device_model.h"

#include "discovery/peer_probe.h"
#include "ui/devices/device_address.h"

namespace pelmora {

AddDeviceModel::AddDeviceModel(AddDeviceModelDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

void AddDeviceModel::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  emit busyChanged();
}

void AddDeviceModel::setFailure(Failure failure) {
  if (failure == failure_) return;
  failure_ = failure;
  emit failureChanged();
}

void AddDeviceModel::submit(const QString& text) { submitAndWait(text); }

void AddDeviceModel::cancel() {
  if (closed_) return;
  closed_ = true;
  emit closeRequested();
}

QCoro::Task<> AddDeviceModel::submitAndWait(QString text) {
  if (busy_ || closed_ || text.trimmed().isEmpty()) co_return;
  const std::optional<DeviceAddress> address = parseDeviceAddress(text, dependencies_.defaultPort);
  if (!address) {
    setFailure(Failure::invalidAddress);
    co_return;
  }
  // An earlier failure stays shown while the retry runs.
  setBusy(true);
  const LifetimeGuard::Watch watch = lifetime_.watch();
  const auto requestPairing = dependencies_.requestPairing;
  const std::optional<Device> device =
      co_await dependencies_.probe.fetchInfo(true, address->host, address->port, std::nullopt);
  // Closed meanwhile (or gone with its dialog): the probe's answer changes nothing.
  if (!watch || closed_) co_return;
  if (!device) {
    setBusy(false);
    setFailure(Failure::notFound);
    co_return;
  }
  closed_ = true;
  emit closeRequested();
  // The dialog, and this model with it, may be gone from here on.
  if (requestPairing) co_await requestPairing(*device, true);
}

}  // namespace pelmora
