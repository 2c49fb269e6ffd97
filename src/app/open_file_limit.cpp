/*
 * Lifts the process's soft open-file limit to the hard one, which needs no privilege, and logs a
 * failure instead of throwing it.
 */
#include "app/open_file_limit.h"

#include "core/logging/logger.h"

#include <QString>

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace pelmora {

namespace {
const Logger log("Init");
}  // namespace

long raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    log.warning(QStringLiteral("Could not read the open-file limit"), QString::fromLocal8Bit(std::strerror(errno)));
    return -1;
  }
  if (limit.rlim_cur < limit.rlim_max) {
    // Kept because the field is overwritten next: with 1024 soft and 4096 hard, a refused call
    // answers 1024, a successful one 4096.
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      log.warning(QStringLiteral("Could not raise the open-file limit"), QString::fromLocal8Bit(std::strerror(errno)));
      return long(before);
    }
  }
  return long(limit.rlim_cur);
}

}  // namespace pelmora
