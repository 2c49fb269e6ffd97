#pragma once

#include "transfer/send/selected_files_notifier.h"
#include "transfer/send/send_session_state.h"
#include "transfer/wire/pre_upload_request_dto.h"

namespace pelmora {

// A new session over the selected files and the offer that describes them to the
// receiver. The offer's files are the session's (see offerText): a second record of
// each, kept while the receiver reads the offer, made much of a send of many files' peak.
struct SendOffer {
  SendSessionState session;
  PreUploadRequestDto request;  // without files
};

// Every file gets a new id; a lone text file is offered with its text as the preview.
SendOffer buildSendOffer(const QString& sessionId, const QString& pairId, const SelectedFiles& files,
                         const Device& target, std::shared_ptr<CancelToken> cancelToken);

// The offer's JSON text, as the record's JSON object writes it (keys in field order,
// compact), written one file at a time: an offer of many thousands of files as one JSON
// object costs several times its text, all at once.
QByteArray offerText(const PreUploadRequestDto& offer);
// The same with `files` in place of the offer's own.
QByteArray offerText(const PreUploadRequestDto& offer, const SendingFileMap& files);

}  // namespace pelmora
