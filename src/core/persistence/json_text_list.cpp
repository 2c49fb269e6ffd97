#include "core/persistence/json_text_list.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

namespace pelmora {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits after "\u"; -1 when they are not.
int codeUnitAt(const char*& at, const char* end) {
  if (end - at < 4) return -1;
  int unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hexValue(at[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  at += 4;
  return unit;
}

void appendUtf8(std::string& out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out += char(codePoint);
  } else if (codePoint <= 0x7FF) {
    out += char(0xC0 | (codePoint >> 6));
    out += char(0x80 | (codePoint & 0x3F));
  } else if (codePoint <= 0xFFFF) {
    out += char(0xE0 | (codePoint >> 12));
    out += char(0x80 | ((codePoint >> 6) & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  } else {
    out += char(0xF0 | (codePoint >> 18));
    out += char(0x80 | ((codePoint >> 12) & 0x3F));
    out += char(0x80 | ((codePoint >> 6) & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  }
}

bool inRange(const char* at, unsigned char low, unsigned char high) {
  const auto byte = static_cast<unsigned char>(*at);
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at `at` (its first byte 0x80 or above),
// 0 when it is not one: the ranges of RFC 3629, which the parser holds to.
std::ptrdiff_t utf8SequenceAt(const char* at, const char* end) {
  const auto lead = static_cast<unsigned char>(*at);
  const std::ptrdiff_t left = end - at;
  if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && inRange(at + 1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return inRange(at + 1, low, high) && inRange(at + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return inRange(at + 1, low, high) && inRange(at + 2, 0x80, 0xBF) && inRange(at + 3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// Past the plain characters from `p` on: the first byte that is a control character, a
// quote, a backslash or not ASCII, or `end`.
const char* pastPlainRun(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: the store's texts are mostly such runs (ids, fingerprints,
  // times), read three times over at every start.
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, bytes of 0x80 and above are below the space too.
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
    const int mask = _mm_movemask_epi8(stop);
    if (mask != 0) return p + __builtin_ctz(unsigned(mask));
    p += 16;
  }
#endif
  while (p != end) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80) break;
    ++p;
  }
  return p;
}

}  // namespace

bool scanJsonString(const char*& at, const char* end, std::string* value) {
  if (at == end || *at != '"') return false;
  const char* p = at + 1;
  while (true) {
    // A run of plain characters is taken whole.
    const char* run = p;
    p = pastPlainRun(p, end);
    if (value) value->append(run, std::size_t(p - run));
    if (p == end) return false;
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == '"') {
      at = p + 1;
      return true;
    }
    if (byte < 0x20) return false;
    if (byte >= 0x80) {
      const std::ptrdiff_t length = utf8SequenceAt(p, end);
      if (length == 0) return false;
      if (value) value->append(p, std::size_t(length));
      p += length;
      continue;
    }
    // An escape.
    if (++p == end) return false;
    const char escaped = *p++;
    char plain = 0;
    switch (escaped) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': {
        const int first = codeUnitAt(p, end);
        if (first < 0) return false;
        unsigned codePoint = unsigned(first);
        if (first >= 0xD800 && first <= 0xDBFF) {
          if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
          p += 2;
          const int second = codeUnitAt(p, end);
          if (second < 0xDC00 || second > 0xDFFF) return false;
          codePoint = ((unsigned(first) - 0xD800) << 10) + (unsigned(second) - 0xDC00) + 0x10000;
        } else if (first >= 0xDC00 && first <= 0xDFFF) {
          return false;
        }
        if (value) appendUtf8(*value, codePoint);
        continue;
      }
      default: return false;
    }
    if (value) *value += plain;
  }
}

std::optional<JsonTextList> JsonTextList::fromJson(std::shared_ptr<const QByteArray> source, std::string_view json) {
  const char* at = json.data();
  const char* end = at + json.size();
  at = skipJsonSpace(at, end);
  if (at == end || *at != '[') return std::nullopt;
  const char* first = at;
  at = skipJsonSpace(at + 1, end);
  std::size_t count = 0;
  if (at != end && *at == ']') {
    ++at;
  } else {
    while (true) {
      if (!scanJsonString(at, end, nullptr)) return std::nullopt;
      ++count;
      at = skipJsonSpace(at, end);
      if (at == end) return std::nullopt;
      if (*at == ']') {
        ++at;
        break;
      }
      if (*at != ',') return std::nullopt;
      at = skipJsonSpace(at + 1, end);
    }
  }
  if (skipJsonSpace(at, end) != end) return std::nullopt;
  return JsonTextList(std::move(source), std::string_view(first, std::size_t(at - first)), count);
}

JsonTextList JsonTextList::detached() const {
  auto own = std::make_shared<const QByteArray>(json_.data(), qsizetype(json_.size()));
  const std::string_view json(own->constData(), std::size_t(own->size()));
  return JsonTextList(std::move(own), json, count_);
}

bool JsonTextList::nextText(const char*& at, const char* end, std::string& value) {
  // Past the opening bracket or the previous text: spaces, then a comma or the end.
  while (at != end && *at != '"' && *at != ']') ++at;
  if (at == end || *at == ']') return false;
  value.clear();
  return scanJsonString(at, end, &value);
}

char* writeJsonString(std::string_view utf8, char* out) {
  static constexpr char hex[] = "0123456789abcdef";
  *out++ = '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != '"' && byte != '\\') {
      *out++ = c;
      continue;
    }
    *out++ = '\\';
    switch (byte) {
      case '"': *out++ = '"'; break;
      case '\\': *out++ = '\\'; break;
      case '\b': *out++ = 'b'; break;
      case '\f': *out++ = 'f'; break;
      case '\n': *out++ = 'n'; break;
      case '\r': *out++ = 'r'; break;
      case '\t': *out++ = 't'; break;
      default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = hex[byte >> 4];
        *out++ = hex[byte & 0xf];
    }
  }
  *out++ = '"';
  return out;
}

JsonTextList::Builder::Builder(std::size_t expected) : text_(std::make_shared<QByteArray>()) {
  // A stored history entry takes a few hundred bytes.
  text_->reserve(qsizetype(expected * 320 + 8));
  text_->append('[');
}

void JsonTextList::Builder::add(std::string_view utf8) {
  // Laid out as the store's writer lays out a list one level down.
  text_->append(count_ == 0 ? "\n    " : ",\n    ");
  // ASCII is escaped here as the writer escapes it: a saved history is thousands of
  // texts, each of them JSON full of quotes. Other text goes to the writer, which also
  // checks that it is UTF-8.
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    const std::string quoted = nlohmann::ordered_json(std::string(utf8)).dump();
    text_->append(quoted.data(), qsizetype(quoted.size()));
    ++count_;
    return;
  }
  const qsizetype start = text_->size();
  text_->resize(start + qsizetype(maxJsonStringSize(utf8.size())));
  char* const written = writeJsonString(utf8, text_->data() + start);
  text_->truncate(written - text_->constData());
  ++count_;
}

JsonTextList JsonTextList::Builder::finish() && {
  text_->append(count_ == 0 ? "]" : "\n  ]");
  const std::string_view json(text_->constData(), std::size_t(text_->size()));
  return JsonTextList(std::move(text_), json, count_);
}

}  // namespace pelmora
