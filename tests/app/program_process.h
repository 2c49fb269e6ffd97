#pragma once

// The pelmora program itself, started over a home folder of the test's own.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

namespace pelmora::test {

class ProgramProcess {
 public:
  explicit ProgramProcess(const QString& home, bool withKeyring = false) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    // The window is drawn offscreen: tests never reach a desktop.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Without a session bus the key goes to the support folder, away from any keyring.
    if (!withKeyring) environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
  }

  ~ProgramProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  // For runs that must not find what a normal test run has (a display, a bus).
  void removeEnvironment(const QString& name) {
    QProcessEnvironment environment = process_.processEnvironment();
    environment.remove(name);
    process_.setProcessEnvironment(environment);
  }

  void setEnvironment(const QString& name, const QString& value) {
    QProcessEnvironment environment = process_.processEnvironment();
    environment.insert(name, value);
    process_.setProcessEnvironment(environment);
  }

  void start(const QStringList& arguments = {}) { process_.start(QStringLiteral(PELMORA_EXECUTABLE), arguments); }

  // Waits until the output holds one of `texts`, or the program ended, or the time is up.
  bool waitForOutput(const QStringList& texts, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    const auto seen = [&] {
      const QString text = output();
      return std::any_of(texts.begin(), texts.end(), [&](const QString& wanted) { return text.contains(wanted); });
    };
    while (!seen()) {
      if (process_.state() == QProcess::NotRunning || timer.elapsed() > timeoutMs) return false;
      process_.waitForReadyRead(100);
    }
    return true;
  }

  // SIGTERM, as the session manager sends it, then the exit code.
  int terminate(int timeoutMs = 10000) {
    if (process_.state() != QProcess::NotRunning) process_.terminate();
    return waitForExit(timeoutMs);
  }

  int waitForExit(int timeoutMs = 30000) {
    if (!process_.waitForFinished(timeoutMs)) {
      process_.kill();
      process_.waitForFinished();
      return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }

  QString output() {
    output_ += QString::fromUtf8(process_.readAll());
    return output_;
  }

 private:
  QProcess process_;
  QString output_;
};

inline void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// A TCP port nothing listens on right now, so parallel tests do not share the default.
inline int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace pelmora::test
