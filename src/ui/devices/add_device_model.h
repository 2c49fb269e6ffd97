#pragma once

#include "core/lifetime_guard.h"
#include "core/models/device.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>

namespace pelmora {

class PeerProbe;

// What the add-device dialog works with; each reference must outlive the probes.
struct AddDeviceModelDependencies {
  // Discovery's TCP client: the `info` probe.
  PeerProbe& probe;
  // The send side's pairing road, with its own confirmation, notices and errors.
  std::function<QCoro::Task<>(Device, bool)> requestPairing;
  // The own server port setting: the port when the text names none.
  int defaultPort = 0;
};

// The add-device dialog: a typed address is checked, probed with `info` (announcing
// this device), and a device that answers is paired with after the dialog closed. The
// dialog idles, probes (`busy`) or shows why the last try found nothing (`failure`).
class AddDeviceModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the screen that opens the add-device dialog")
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged FINAL)
  Q_PROPERTY(Failure failure READ failure NOTIFY failureChanged FINAL)
  // For the view: whether the error row shows, and which of its two texts.
  Q_PROPERTY(bool failed READ failed NOTIFY failureChanged FINAL)
  Q_PROPERTY(bool addressInvalid READ addressInvalid NOTIFY failureChanged FINAL)
  Q_PROPERTY(int defaultPort READ defaultPort CONSTANT FINAL)

 public:
  enum class Failure {
    none,
    invalidAddress,  // "Invalid address": nothing was sent
    notFound,  // "Failed to connect": nobody answered as a device
  };
  Q_ENUM(Failure)

  explicit AddDeviceModel(AddDeviceModelDependencies dependencies, QObject* parent = nullptr);

  bool busy() const { return busy_; }
  Failure failure() const { return failure_; }
  bool failed() const { return failure_ != Failure::none; }
  bool addressInvalid() const { return failure_ == Failure::invalidAddress; }
  int defaultPort() const { return dependencies_.defaultPort; }

  // Enter or the add button. A blank text does nothing, and nothing starts while a
  // probe runs. A found device closes the dialog (`closeRequested`) before pairing starts.
  Q_INVOKABLE void submit(const QString& text);
  // Cancel or a tap outside: a probe still running ends without effect.
  Q_INVOKABLE void cancel();

  // The awaitable form of submit, for tests: it ends when the probe (and a pairing it
  // started) ended.
  QCoro::Task<> submitAndWait(QString text);

 signals:
  void busyChanged();
  void failureChanged();
  // The dialog should close now.
  void closeRequested();

 private:
  void setBusy(bool busy);
  void setFailure(Failure failure);

  AddDeviceModelDependencies dependencies_;
  bool busy_ = false;
  Failure failure_ = Failure::none;
  bool closed_ = false;
  LifetimeGuard lifetime_;
};

}  // namespace pelmora
