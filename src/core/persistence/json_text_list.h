#pragma once

#include <QByteArray>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// Checks the JSON string that starts at `at` (its opening quote) by the rules the JSON
// parser applies: no raw control characters, known escapes only, \u escapes with their
// surrogate pairs, well-formed UTF-8. On success `at` is past the closing quote and the
// string's value is appended to `value` (when given); on failure nothing is promised.
bool scanJsonString(const char*& at, const char* end, std::string* value);

inline bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline const char* skipJsonSpace(const char* at, const char* end) {
  while (at != end && isJsonSpace(*at)) ++at;
  return at;
}

// Writes `utf8` as a quoted JSON string with the JSON writer's escapes (its two-letter
// ones, \u00xx for other controls, everything else as it is) and answers the end of what
// it wrote. `out` needs room for six bytes a byte and two; `utf8` must be well formed.
char* writeJsonString(std::string_view utf8, char* out);
inline constexpr std::size_t maxJsonStringSize(std::size_t bytes) { return bytes * 6 + 2; }

// A list of texts held as its JSON text, as the store's file holds it: read, kept and
// written back without a value per text. A long list (the history) then costs one block
// of memory instead of tens of thousands of strings, and opening the store checks its
// texts once instead of building each of them.
class JsonTextList {
 public:
  // Checks that `json` (which `source` holds) is an array of texts only; none when it
  // is anything else or not valid JSON.
  static std::optional<JsonTextList> fromJson(std::shared_ptr<const QByteArray> source, std::string_view json);

  // Builds the list's JSON text from UTF-8 texts, laid out as a member of the store's
  // object. Throws what the JSON writer throws for text that is not UTF-8.
  class Builder {
   public:
    explicit Builder(std::size_t expected = 0);
    void add(std::string_view utf8);
    JsonTextList finish() &&;

   private:
    std::shared_ptr<QByteArray> text_;
    std::size_t count_ = 0;
  };

  // The same list holding only its own text, so that the text it was read from can go.
  JsonTextList detached() const;

  std::size_t size() const { return count_; }
  // The array exactly as it is written into the file.
  std::string_view json() const { return json_; }

  // Each text in order, decoded into one buffer that the next text reuses.
  template <class Visit>
  void forEach(Visit visit) const {
    std::string value;
    const char* at = json_.data();
    const char* end = at + json_.size();
    while (nextText(at, end, value)) visit(std::string_view(value));
  }

 private:
  JsonTextList(std::shared_ptr<const QByteArray> source, std::string_view json, std::size_t count)
      : source_(std::move(source)), json_(json), count_(count) {}
  // Decodes the text after `at` (checked already) into `value`; false after the last.
  static bool nextText(const char*& at, const char* end, std::string& value);

  std::shared_ptr<const QByteArray> source_;
  std::string_view json_;
  std::size_t count_ = 0;
};

}  // namespace pelmora
