#include "transfer/wire/pre_upload_response_dto.h"

namespace pelmora {

QString readPreUploadResponse(std::string_view text, const std::function<void()>& restart,
                              const std::function<void(const QString& fileId, QString token)>& accepted) {
  const StreamedMember files{
      .key = "files",
      .restart = restart,
      .entry =
          [&accepted](const std::string& id, const Json& token) {
            accepted(QString::fromStdString(id),
                     codec::ValueCodec<QString>::decode(token, codec::joinPath("files", id.c_str())));
          },
  };
  const Json rest = parseJsonObjectUtf8(text, RecordTraits<PreUploadResponseDto>::name, &files);
  // The rest is checked as the whole would be: "files" left empty where it was a map.
  return fromMap<PreUploadResponseDto>(rest).sessionId;
}

}  // namespace pelmora
