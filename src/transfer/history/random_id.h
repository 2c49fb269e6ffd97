#pragma once

#include <QString>

#include <array>
#include <cstddef>

namespace pelmora {

// A random version-4 UUID from the system's secure generator, as 32 lower-case hex
// digits without dashes: session ids, upload tokens and history entry ids.
QString newRandomId();

// The same ids, many in a row (an offer's tokens): the system generator is asked once
// for a batch, not once for every id.
class RandomIdBatch {
 public:
  QString next();

 private:
  static constexpr std::size_t wordsPerId = 4;
  static constexpr std::size_t idsPerBatch = 256;
  std::array<quint32, wordsPerId * idsPerBatch> words_{};
  std::size_t used_ = words_.size();
};

}  // namespace pelmora
