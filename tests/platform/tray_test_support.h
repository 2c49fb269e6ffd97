#pragma once

// The tray tests run the real xcb platform against a virtual X server of their own, and
// a tray host process on the private session bus.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace pelmora {

// Xvfb on a free display, found through -displayfd; gone with the object.
class XvfbDisplay {
 public:
  bool start() {
    xvfb_.setProgram(QStringLiteral("Xvfb"));
    xvfb_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1920x1080x24")});
    xvfb_.start();
    if (!xvfb_.waitForStarted(10000)) return false;
    QElapsedTimer clock;
    clock.start();
    while (!xvfb_.canReadLine() && clock.elapsed() < 20000) xvfb_.waitForReadyRead(200);
    const QByteArray number = xvfb_.readLine().trimmed();
    if (number.isEmpty()) return false;
    name_ = ":" + number;
    return true;
  }
  ~XvfbDisplay() {
    xvfb_.terminate();
    xvfb_.waitForFinished(5000);
  }
  QByteArray name() const { return name_; }

 private:
  QProcess xvfb_;
  QByteArray name_;
};

// The fake tray host of fake_tray_host.cpp. Waiting for its answer keeps the event loop
// running: it calls back into this process's tray icon and menu.
class FakeTrayHost {
 public:
  bool start() {
    host_.setProgram(QStringLiteral(PELMORA_FAKE_TRAY_HOST));
    host_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host_.start();
    return host_.waitForStarted(10000) && readLine() == QLatin1String("ready");
  }
  void stop() {
    host_.kill();
    host_.waitForFinished(5000);
  }
  ~FakeTrayHost() { stop(); }

  QString ask(const QString& command) {
    host_.write(command.toUtf8() + '\n');
    return readLine();
  }
  int registrations() { return ask(QStringLiteral("count")).section(QLatin1Char(' '), 1).toInt(); }

 private:
  QString readLine() {
    QElapsedTimer clock;
    clock.start();
    while (!host_.canReadLine() && clock.elapsed() < 20000) QTest::qWait(10);
    return QString::fromUtf8(host_.readLine()).trimmed();
  }

  QProcess host_;
};

// main() of a tray test: the virtual display first, then the application on it.
#define PELMORA_XVFB_TEST_MAIN(TestClass)                  \
  int main(int argc, char* argv[]) {                       \
    pelmora::XvfbDisplay display;                          \
    if (!display.start()) {                                \
      qCritical("Xvfb did not start");                     \
      return 1;                                            \
    }                                                      \
    qputenv("DISPLAY", display.name());                    \
    qputenv("QT_QPA_PLATFORM", "xcb");                     \
    qunsetenv("XAUTHORITY");                               \
    QApplication app(argc, argv);                          \
    TestClass test;                                        \
    return QTest::qExec(&test, argc, argv);                \
  }

}  // namespace pelmora
