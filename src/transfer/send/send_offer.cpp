/*
 * Turns a selection into a new session plus the request that announces it, and writes that request
 * as JSON text. buildSendOffer puts the file records in the session and leaves the request's own
 * list empty, so its result needs the offerText overload that takes a file map. Both overloads
 * pass a loop over their files to one shared template, so they differ only in where the records
 * come from.
 */
#include "transfer/send/send_offer.h"

#include "transfer/history/random_id.h"

#include <QStringDecoder>

namespace pelmora {

namespace {

// The text of a lone text file offered as its preview; none when it is not valid UTF-8,
// so such a file is offered without one.
std::optional<QString> previewOf(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end an error instead of leaving it pending for a
  // next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() returns a lazy result; converting it to QString runs the decoder, so hasError() means
  // something only afterwards.
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// Bytes an offered file takes in the text, about: its id, name and type with the keys.
constexpr qsizetype textBytesPerFile = 200;

void appendJson(QByteArray& text, const Json& value) {
  const std::string dumped = value.dump();
  text.append(dumped.data(), qsizetype(dumped.size()));
}

// `forEachFile(write)` calls `write(id, file)` for each file in order.
template <class ForEachFile>
QByteArray offerTextOf(const PreUploadRequestDto& offer, std::size_t fileCount, ForEachFile forEachFile) {
  PreUploadRequestDto rest = offer;
  rest.files = {};
  // With no files, the head stays small, and its "files" key only marks where the entries go.
  const Json head = toMap(rest);
  QByteArray text;
  // An estimate, not a limit: 1000 files reserve 200,256 bytes, and a long preview just makes the
  // text grow.
  text.reserve(qsizetype(fileCount) * textBytesPerFile + 256);
  text += '{';
  bool firstKey = true;
  for (const auto& [key, value] : head.items()) {
    if (!firstKey) text += ',';
    firstKey = false;
    appendJson(text, Json(key));
    text += ':';
    if (key != "files") {
      appendJson(text, value);
      continue;
    }
    text += '{';
    bool firstFile = true;
    forEachFile([&](const QString& id, const FileDto& file) {
      if (!firstFile) text += ',';
      firstFile = false;
      appendJson(text, Json(id.toStdString()));
      text += ':';
      // The JSON value of one file is gone before the next is encoded, which keeps the peak low.
      appendJson(text, codec::ValueCodec<FileDto>::encode(file));
    });
    text += '}';
  }
  text += '}';
  return text;
}

}  // namespace

QByteArray offerText(const PreUploadRequestDto& offer) {
  return offerTextOf(offer, offer.files.size(), [&](const auto& write) {
    for (const auto& [id, file] : offer.files.entries()) write(id, file);
  });
}

QByteArray offerText(const PreUploadRequestDto& offer, const SendingFileMap& files) {
  return offerTextOf(offer, files.size(), [&](const auto& write) {
    // Only the FileDto is written; path, token and contents of the SendingFile stay out of the
    // text.
    for (const auto& [id, file] : files.entries()) write(id, file->file);
  });
}

SendOffer buildSendOffer(const QString& sessionId, const QString& pairId, const SelectedFiles& files,
                         const Device& target, std::shared_ptr<CancelToken> cancelToken) {
  SendOffer offer;
  offer.session.sessionId = sessionId;
  offer.session.target = target;
  offer.session.cancelToken = std::move(cancelToken);
  offer.request.pairId = pairId;
  const bool offerPreview = files.size() == 1;
  for (const CrossFile& selected : files) {
    FileDto dto;
    dto.id = newRandomId();
    dto.fileName = selected.name;
    dto.size = selected.size;
    dto.fileType = selected.fileType;
    if (selected.timestamp) dto.timestamp = selected.timestamp->toMSecsSinceEpoch();
    dto.fingerprint = selected.fingerprint;
    dto.alias = selected.alias;
    // The preview needs the contents in memory: a text file selected by path alone gets none.
    if (offerPreview && selected.fileType == FileType::text && selected.bytes) dto.preview = previewOf(*selected.bytes);
    // The id is both the map key and the record's own id, so the two must stay equal.
    offer.session.files.insert(dto.id, std::make_shared<const SendingFile>(SendingFile{
                                           dto, FileStatus::queue, std::nullopt, selected.thumbnail, selected.path,
                                           selected.bytes, std::nullopt}));
  }
  return offer;
}

}  // namespace pelmora
