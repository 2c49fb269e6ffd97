#include "core/logging/logger.h"

#include <QCoreApplication>
#include <QStringList>

namespace pelmora {
namespace {

const Logger log("Init");

int run(int argc, char* argv[]) {
  // Qt removes its own options from argv; the command line we show and test is the
  // one the process was given.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  QCoreApplication app(argc, argv);
  setRootLogLevel(rootLogLevelForArguments(arguments));
  setRootLogListener(printLogRecordToStdout);

  log.info(QStringLiteral("Starting Pelmora with arguments: %1").arg(arguments.join(QLatin1Char(' '))));
  return 0;
}

}  // namespace
}  // namespace pelmora

int main(int argc, char* argv[]) { return pelmora::run(argc, argv); }
