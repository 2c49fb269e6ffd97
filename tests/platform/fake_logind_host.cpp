// The logind fake of fake_logind.h as a process of its own, for tests of the real
// program: it owns org.freedesktop.login1 on the system bus and, on a line from stdin,
// acts as logind would:
//   sleep | wake | shutdown  -> "ok" after PrepareForSleep(true) / (false) /
//                               PrepareForShutdown(true) went out
//   inhibitors               -> "inhibitors <taken> <held>": delay inhibitors handed
//                               out, and how many of them the program still holds

#include "fake_logind.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace pelmora;

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  FakeLogind logind;
  if (!logind.publish()) {
    std::printf("failed\n");
    return 1;
  }
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char line[256];
    if (!std::fgets(line, sizeof line, stdin)) {
      QCoreApplication::quit();
      return;
    }
    const QByteArray command = QByteArray(line).trimmed();
    QByteArray reply = "ok";
    if (command == "sleep") {
      logind.emitSignal("PrepareForSleep", true);
    } else if (command == "wake") {
      logind.emitSignal("PrepareForSleep", false);
    } else if (command == "shutdown") {
      logind.emitSignal("PrepareForShutdown", true);
    } else if (command == "inhibitors") {
      int held = 0;
      for (int i = 0; i < int(logind.calls.size()); ++i) held += logind.released(i) ? 0 : 1;
      reply = "inhibitors " + QByteArray::number(qsizetype(logind.calls.size())) + ' ' + QByteArray::number(held);
    } else {
      reply = "unknown " + command;
    }
    std::printf("%s\n", reply.constData());
    std::fflush(stdout);
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
