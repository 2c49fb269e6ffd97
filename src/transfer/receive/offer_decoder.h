#pragma once

#include "transfer/wire/pre_upload_request_dto.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <deque>

#include <stdexcept>

namespace pelmora {

class TimeSlice;

// The offer lists more files than any real one; decoding it all would only cost time.
class OfferTooLargeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An offer as decoded, its files apart from the record: in the order of its "files"
// map, a repeated key in the place of its first entry with the last entry's value.
struct DecodedOffer {
  PreUploadRequestDto request;  // its `files` left empty
  std::deque<FileDto> files;
};

// Decodes an offer's JSON a few entries at a time, so an offer of many thousands of files
// never holds the event loop for long. The frame of the object and of its "files" map
// is read here; every member and every file entry is parsed by the shared JSON codec,
// so the same text is accepted and refused as by a whole-document parse (a repeated key
// keeps its first place and takes the last value).
class OfferDecoder {
 public:
  OfferDecoder(QByteArray text, std::size_t maxFiles);

  // Decodes until the slice is spent or the offer is complete; true once complete.
  // Throws CodecError for a malformed offer, OfferTooLargeError beyond `maxFiles`.
  bool decodeSome(const TimeSlice& slice);
  // The offer, once complete.
  PreUploadRequestDto take();
  // The same, without the files' map: a map of 100,000 files costs as much to free as to
  // build, and a receiver only walks the files once in order.
  DecodedOffer takeDecoded();

 private:
  enum class Stage { objectStart, member, memberEnd, fileEntry, fileEntryEnd, done };

  void step();
  void readMember();
  void readFileEntry();
  void finish();
  // After a member or entry: true at the '}' that closes its map, else on to the next.
  bool closesAfter(Stage nextEntry);
  // A member's key and its ':'.
  std::string readKey();
  [[noreturn]] void fail(const char* cause) const;
  void skipSpace();
  char peek() const;
  qsizetype endOfValue(qsizetype from) const;
  qsizetype endOfString(qsizetype from) const;
  std::string keyAt(qsizetype from, qsizetype end) const;
  // A file entry's key as stable bytes: where it stands in the text, or decoded beside
  // it when it holds escapes.
  QByteArrayView fileKeyAt(qsizetype from, qsizetype end);
  void clearFiles();

  QByteArray text_;
  std::size_t maxFiles_;
  qsizetype at_ = 0;
  Stage stage_ = Stage::objectStart;
  Json members_ = Json::object();  // the record's own members other than "files"
  bool hasFiles_ = false;
  std::deque<FileDto> files_;
  std::deque<QByteArrayView> fileKeys_;        // beside files_
  QHash<QByteArrayView, qsizetype> positions_;  // a file key -> its place in files_
  std::deque<QByteArray> decodedKeys_;          // keys that held escapes, decoded

};

}  // namespace pelmora
