/*
 * Adds up time per phase name and formats the sums as text. Scoped timers feed `add` on the one
 * process-wide instance as they end, and `report` reads the totals without clearing them, so two
 * runs add together unless `reset` comes between.
 */
#include "core/timing/phase_timings.h"

#include <cstring>

namespace pelmora {

PhaseTimings& PhaseTimings::ofProcess() {
  static PhaseTimings timings;
  return timings;
}

void PhaseTimings::add(const char* name, std::chrono::nanoseconds spent) {
  for (Total& total : totals_) {
    // The address comparison settles a repeated literal quickly; the text comparison still finds
    // the slot when the same name lies at another address.
    if (total.name == name || std::strcmp(total.name, name) == 0) {
      total.spent += spent;
      ++total.count;
      return;
    }
  }
  totals_.push_back(Total{name, spent, 1});
}

QString PhaseTimings::report(const QString& side, std::chrono::nanoseconds wall, std::chrono::nanoseconds cpu,
                             long long items) const {
  using Ms = std::chrono::duration<double, std::milli>;
  using Us = std::chrono::duration<double, std::micro>;
  const double perItem = items > 0 ? 1.0 / double(items) : 0.0;
  QString text = QStringLiteral("  %1: wall %2 ms, cpu %3 ms (%4 us a file)\n")
                     .arg(side)
                     .arg(Ms(wall).count(), 0, 'f', 1)
                     .arg(Ms(cpu).count(), 0, 'f', 1)
                     .arg(Us(wall).count() * perItem, 0, 'f', 1);
  std::chrono::nanoseconds accounted{0};
  for (const Total& total : totals_) {
    const QString name = QString::fromUtf8(total.name);
    // Marked phases get their line but not a share of the sum, or time would count twice: with a
    // wall of 100 ms, a plain phase of 60 and an overlapping one of 10, the rest is 40.
    if (!name.contains(QStringLiteral("(overlaps)")) && !name.contains(QStringLiteral(", of which"))) {
      accounted += total.spent;
    }
    text += QStringLiteral("    %1 %2 ms in %3, %4 us a file\n")
                .arg(name, -58)
                .arg(Ms(total.spent).count(), 9, 'f', 1)
                .arg(total.count, 7)
                .arg(Us(total.spent).count() * perItem, 8, 'f', 1);
  }
  text += QStringLiteral("    %1 %2 ms\n")
              .arg(QStringLiteral("the rest (event loop, TLS, HTTP, Qt, idle)"), -58)
              .arg(Ms(wall - accounted).count(), 9, 'f', 1);
  return text;
}

}  // namespace pelmora
