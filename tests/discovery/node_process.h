/*
 * Runs the node program through `ip netns exec` and keeps what it reports. Each line of its
 * standard output is a JSON event that readEvents turns into fields, and the waiting methods run
 * the event loop until those fields satisfy them, so a QCoreApplication must exist. A test first
 * waits for "ready", then sends commands one at a time and looks at the fields.
 */
#pragma once

#include "core/models/device.h"
#include "netns_lab.h"

#include <QProcess>
#include <QTest>

#include <nlohmann/json.hpp>

namespace pelmora::test {

// One host of a multi-host test: the discovery node program running inside its own
// namespace, driven by lines and watched through the events it prints.
class NodeProcess {
 public:
  NodeProcess(const QString& netns, const QStringList& arguments) {
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readEvents(); });
    QObject::connect(&process_, &QProcess::readyReadStandardError,
                     [this] { errors_ += QString::fromUtf8(process_.readAllStandardError()); });
    process_.start(QStringLiteral("ip"), NetnsLab::execIn(netns, QStringLiteral(PELMORA_DISCOVERY_NODE), arguments));
  }

  ~NodeProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();  // the node ends when its input does
    // A node that ignores the closed input for 3 seconds is killed; the second wait collects it
    // before QProcess is destroyed.
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }

  bool waitReady(int timeoutMs = 30000) {
    // A failure ends the wait early, and the last test of ready_ turns that into false.
    return QTest::qWaitFor([this] { return ready_ || failed(); }, timeoutMs) && ready_;
  }

  // Sends a command and waits until the node says it is done with it.
  bool run(const QString& command, int timeoutMs = 30000) {
    // Answers carry no name, only a count: with done_ at 2, this waits for 3. A command must
    // therefore be answered before the next is sent.
    const int before = done_;
    process_.write((command + QLatin1Char('\n')).toUtf8());
    return QTest::qWaitFor([&] { return done_ > before || failed(); }, timeoutMs) && done_ > before;
  }

  bool knows(const QString& fingerprint) const {
    return std::any_of(devices_.begin(), devices_.end(), [&](const Device& d) { return d.fingerprint == fingerprint; });
  }
  bool waitUntilKnows(const QString& fingerprint, int timeoutMs = 10000) {
    return QTest::qWaitFor([&] { return knows(fingerprint); }, timeoutMs);
  }
  bool waitUntilForgets(const QString& fingerprint, int timeoutMs = 10000) {
    // True at once when no device list has arrived yet, so wait until the node knows the device
    // first. Unlike run, this does not end early when the node dies.
    return QTest::qWaitFor([&] { return !knows(fingerprint); }, timeoutMs);
  }
  bool waitForLog(const QString& line, int timeoutMs = 10000) {
    // Matches a whole log text, and one logged before the call counts as well.
    return QTest::qWaitFor([&] { return log_.contains(line); }, timeoutMs);
  }

  const QString& fingerprint() const { return fingerprint_; }
  const std::vector<Device>& devices() const { return devices_; }
  const QStringList& log() const { return log_; }
  const QStringList& localIps() const { return localIps_; }
  // The node's own log output (every level).
  const QString& errors() const { return errors_; }
  // An "error" event marks the node as failed for good, even while its process still runs.
  bool failed() const { return process_.state() == QProcess::NotRunning || !failure_.isEmpty(); }
  QString failure() const { return failure_ + QLatin1Char('\n') + errors_.right(4000); }

 private:
  void readEvents() {
    buffer_ += process_.readAllStandardOutput();
    // One read may bring several lines or part of one; an unfinished line stays in buffer_ until
    // its end arrives.
    for (qsizetype end; (end = buffer_.indexOf('\n')) >= 0;) {
      const QByteArray line = buffer_.left(end);
      buffer_.remove(0, end + 1);
      // With exceptions off, text that is not JSON gives a discarded value, which the next line
      // skips.
      const auto event = nlohmann::ordered_json::parse(line.toStdString(), nullptr, false);
      if (!event.is_object()) continue;
      const std::string kind = event.value("event", "");
      if (kind == "ready") {
        fingerprint_ = QString::fromStdString(event.value("fingerprint", ""));
        ready_ = true;
      } else if (kind == "done") {
        ++done_;
      } else if (kind == "devices") {
        // The event carries the full list, so a device missing from it is forgotten.
        devices_.clear();
        for (const auto& device : event["devices"]) devices_.push_back(fromMap<Device>(device));
      } else if (kind == "log") {
        log_ << QString::fromStdString(event.value("text", ""));
      } else if (kind == "network") {
        localIps_.clear();
        for (const auto& ip : event["state"]["localIps"]) localIps_ << QString::fromStdString(ip.get<std::string>());
      } else if (kind == "error") {
        failure_ += QString::fromStdString(event.dump()) + QLatin1Char('\n');
      }
    }
  }

  QProcess process_;
  QByteArray buffer_;
  bool ready_ = false;
  int done_ = 0;
  QString fingerprint_;
  std::vector<Device> devices_;
  QStringList log_;
  QStringList localIps_;
  QString errors_;
  QString failure_;
};

}  // namespace pelmora::test
