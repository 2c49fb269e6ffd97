#include "transfer/send/send_offer.h"

#include "transfer/history/random_id.h"

#include <QStringDecoder>

namespace pelmora {

namespace {

// The text of a lone text file offered as its preview; none when it is not valid UTF-8,
// so such a file is offered without one.
std::optional<QString> previewOf(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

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
    if (offerPreview && selected.fileType == FileType::text && selected.bytes) dto.preview = previewOf(*selected.bytes);
    offer.session.files.insert(dto.id, std::make_shared<const SendingFile>(SendingFile{
                                           dto, FileStatus::queue, std::nullopt, selected.thumbnail, selected.path,
                                           selected.bytes, std::nullopt}));
    offer.request.files.insert(dto.id, dto);
  }
  return offer;
}

}  // namespace pelmora
