/*
 * Formats four random 32-bit words as one id, drawn singly or from a batch that is refilled once
 * spent.
 */
#include "transfer/history/random_id.h"

#include <QRandomGenerator>

#include <algorithm>

namespace pelmora {

namespace {

QString idOfWords(const quint32* words) {
  static constexpr char digits[] = "0123456789abcdef";
  QString id(32, Qt::Uninitialized);
  QChar* out = id.data();
  for (std::size_t i = 0; i < 16; ++i) {
    // Each word gives its lowest byte first: byte 6 is bits 16 to 23 of words[1].
    auto byte = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    if (i == 6) byte = static_cast<unsigned char>((byte & 0x0F) | 0x40);  // version 4
    // Six random bits stay, so 0xFF becomes 0xBF and the 17th digit is 8, 9, a or b.
    if (i == 8) byte = static_cast<unsigned char>((byte & 0x3F) | 0x80);  // RFC 4122 variant
    out[2 * i] = QLatin1Char(digits[byte >> 4]);
    out[2 * i + 1] = QLatin1Char(digits[byte & 0x0F]);
  }
  return id;
}

}  // namespace

QString newRandomId() {
  std::array<quint32, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  return idOfWords(words.data());
}

QString RandomIdBatch::next() {
  // used_ starts at the end, so the first call fills the batch and the 257th refills it.
  if (used_ == words_.size()) {
    QRandomGenerator::system()->fillRange(words_.data(), words_.size());
    used_ = 0;
  }
  const QString id = idOfWords(words_.data() + used_);
  // Spent words are not kept: an id once handed out is not in memory twice.
  std::fill_n(words_.data() + used_, wordsPerId, 0);
  used_ += wordsPerId;
  return id;
}

}  // namespace pelmora
