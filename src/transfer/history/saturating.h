#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace pelmora {

// Byte sums over sizes that peers announce: they stop at the int64 limits instead of
// wrapping, whatever a peer claims.
inline qint64 saturatingAdd(qint64 a, qint64 b) {
  qint64 sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  }
  return sum;
}

// The nearest whole number of a real (halves away from zero), held inside int64.
inline qint64 roundToBytes(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
  if (rounded <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  return qint64(rounded);
}

}  // namespace pelmora
