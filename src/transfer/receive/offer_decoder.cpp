#include "transfer/receive/offer_decoder.h"

#include "core/timing/time_slice.h"

#include <algorithm>

namespace pelmora {

namespace {

const char* const recordName = RecordTraits<PreUploadRequestDto>::name;

// `"":{"id":"","fileName":"","size":0,"fileType":""},`, the shortest entry a file can have.
constexpr std::size_t smallestFileEntryBytes = 50;

// A key of printable ASCII without escapes is its own text; only others need the
// codec's parse (escapes, and the checks of other bytes).
bool isPlainKey(const char* first, const char* last) {
  return std::all_of(first, last, [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

OfferDecoder::OfferDecoder(QByteArray text, std::size_t maxFiles) : text_(std::move(text)), maxFiles_(maxFiles) {}

bool OfferDecoder::decodeSome(const TimeSlice& slice) {
  while (stage_ != Stage::done) {
    step();
    if (slice.spent()) break;
  }
  return stage_ == Stage::done;
}

PreUploadRequestDto OfferDecoder::take() {
  std::deque<QByteArrayView> keys = std::move(fileKeys_);
  DecodedOffer decoded = takeDecoded();
  for (std::size_t i = 0; i < decoded.files.size(); ++i) {
    decoded.request.files.insert(QString::fromUtf8(keys[i]), std::move(decoded.files[i]));
  }
  return std::move(decoded.request);
}

DecodedOffer OfferDecoder::takeDecoded() {
  Json object = std::move(members_);
  if (hasFiles_) object["files"] = Json::object();
  DecodedOffer decoded{fromMap<PreUploadRequestDto>(object), {}};
  if (hasFiles_) decoded.files = std::move(files_);
  return decoded;
}

void OfferDecoder::clearFiles() {
  files_.clear();
  fileKeys_.clear();
  positions_.clear();
  decodedKeys_.clear();
}

QByteArrayView OfferDecoder::fileKeyAt(qsizetype from, qsizetype end) {
  const char* const first = text_.constData() + from + 1;
  const char* const last = text_.constData() + end - 1;
  if (isPlainKey(first, last)) return QByteArrayView(first, last - first);
  decodedKeys_.push_back(QByteArray::fromStdString(keyAt(from, end)));
  return QByteArrayView(decodedKeys_.back());
}

void OfferDecoder::fail(const char* cause) const {
  throw CodecError(QString::fromLatin1(recordName), {}, QString::fromLatin1(cause));
}

void OfferDecoder::skipSpace() {
  while (at_ < text_.size() && isJsonSpace(text_[at_])) ++at_;
}

char OfferDecoder::peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

qsizetype OfferDecoder::endOfString(qsizetype from) const {
  for (qsizetype i = from + 1; i < text_.size(); ++i) {
    if (text_[i] == '\\') {
      ++i;
    } else if (text_[i] == '"') {
      return i + 1;
    }
  }
  fail("unterminated string");
}

// Where the value starting at `from` ends. Only its extent is found here; the codec's
// parse of it checks everything else.
qsizetype OfferDecoder::endOfValue(qsizetype from) const {
  if (from >= text_.size()) fail("value expected");
  const char first = text_[from];
  if (first == '"') return endOfString(from);
  if (first == '{' || first == '[') {
    int depth = 0;
    for (qsizetype i = from; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '"') {
        i = endOfString(i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    fail("unterminated value");
  }
  qsizetype i = from;
  while (i < text_.size() && !isJsonSpace(text_[i]) && text_[i] != ',' && text_[i] != '}' && text_[i] != ']') ++i;
  if (i == from) fail("value expected");
  return i;
}

std::string OfferDecoder::keyAt(qsizetype from, qsizetype end) const {
  const char* const first = text_.constData() + from + 1;
  const char* const last = text_.constData() + end - 1;
  if (isPlainKey(first, last)) return std::string(first, last);
  try {
    const Json key = Json::parse(text_.constBegin() + from, text_.constBegin() + end);
    return key.get<std::string>();
  } catch (const Json::exception& error) {
    throw CodecError(QString::fromLatin1(recordName), {}, QString::fromUtf8(error.what()));
  }
}

void OfferDecoder::step() {
  skipSpace();
  switch (stage_) {
    case Stage::objectStart:
      if (peek() != '{') fail("expected map");
      ++at_;
      skipSpace();
      if (peek() == '}') {
        ++at_;
        finish();
        return;
      }
      stage_ = Stage::member;
      return;
    case Stage::member:
      readMember();
      return;
    case Stage::memberEnd:
      if (closesAfter(Stage::member)) finish();
      return;
    case Stage::fileEntry:
      readFileEntry();
      return;
    case Stage::fileEntryEnd:
      if (closesAfter(Stage::fileEntry)) stage_ = Stage::memberEnd;
      return;
    case Stage::done:
      return;
  }
}

bool OfferDecoder::closesAfter(Stage nextEntry) {
  if (peek() == ',') {
    ++at_;
    stage_ = nextEntry;
    return false;
  }
  if (peek() != '}') fail("',' or '}' expected");
  ++at_;
  return true;
}

std::string OfferDecoder::readKey() {
  if (peek() != '"') fail("key expected");
  const qsizetype keyEnd = endOfString(at_);
  std::string key = keyAt(at_, keyEnd);
  at_ = keyEnd;
  skipSpace();
  if (peek() != ':') fail("':' expected");
  ++at_;
  skipSpace();
  return key;
}

// Closes the object once its last member is read: nothing but space may follow.
void OfferDecoder::finish() {
  skipSpace();
  if (at_ != text_.size()) fail("text after the end of the object");
  stage_ = Stage::done;
}

void OfferDecoder::readMember() {
  const std::string key = readKey();
  if (key == "files" && peek() == '{') {
    // A later "files" replaces an earlier one, as a later value of any key does.
    hasFiles_ = true;
    clearFiles();
    // As many entries as the rest of the text can hold, so the index never grows (and
    // rehashes every key) in the middle of an offer.
    positions_.reserve(
        qsizetype(std::min(maxFiles_ + 1, std::size_t(text_.size() - at_) / smallestFileEntryBytes)));
    members_.erase("files");
    ++at_;
    skipSpace();
    if (peek() == '}') {
      ++at_;
      stage_ = Stage::memberEnd;
      return;
    }
    stage_ = Stage::fileEntry;
    return;
  }
  const qsizetype valueEnd = endOfValue(at_);
  // Parsed as a one-member object, so the codec's limits and errors apply to it as well.
  const QByteArray member = "{\"k\":" + text_.mid(at_, valueEnd - at_) + '}';
  Json value = parseJsonObject(member, recordName)["k"];
  at_ = valueEnd;
  if (key == "files") hasFiles_ = false;
  // Only the record's own members are kept; the others were checked and are ignored.
  if (key == "pairId" || key == "files" || key == "passswordHash" || key == "overwriteFiles") {
    members_[key] = std::move(value);
  }
  stage_ = Stage::memberEnd;
}

void OfferDecoder::readFileEntry() {
  if (peek() != '"') fail("key expected");
  const qsizetype keyEnd = endOfString(at_);
  const QByteArrayView key = fileKeyAt(at_, keyEnd);
  at_ = keyEnd;
  skipSpace();
  if (peek() != ':') fail("':' expected");
  ++at_;
  skipSpace();
  const qsizetype valueEnd = endOfValue(at_);
  // Parsed where it stands in the offer, not from a copy.
  const Json entry =
      parseJsonObject(QByteArray::fromRawData(text_.constData() + at_, valueEnd - at_), recordName);
  at_ = valueEnd;
  FileDto file;
  try {
    const std::string path = codec::joinPath("files", std::string(key.data(), std::size_t(key.size())).c_str());
    file = codec::ValueCodec<FileDto>::decode(entry, path);
  } catch (const codec::DecodeFailure& failure) {
    throw codec::recordError(recordName, failure);
  }
  if (const auto known = positions_.constFind(key); known != positions_.cend()) {
    files_[std::size_t(*known)] = std::move(file);
  } else {
    positions_.insert(key, qsizetype(files_.size()));
    files_.push_back(std::move(file));
    fileKeys_.push_back(key);
  }
  if (files_.size() > maxFiles_) throw OfferTooLargeError("Too many files offered");
  stage_ = Stage::fileEntryEnd;
}

}  // namespace pelmora
