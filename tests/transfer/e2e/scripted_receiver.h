#pragma once

// A peer whose answers the test writes, for what a sender must make of answers a real
// receiver gives only in rare moments: an offer accepted with no file, a refused upload,
// a pairing answer that spells the fingerprint in capitals.

#include "../server/https_test_support.h"

#include "core/models/device.h"
#include "core/models/favorite_device.h"
#include "transfer/server/api_route.h"
#include "transfer/server/api_router.h"
#include "transfer/server/json_response.h"
#include "transfer/server/request_body.h"
#include "transfer/wire/pair_dto.h"

#include <QTimer>

namespace pelmora::test {

class ScriptedReceiver {
 public:
  static constexpr const char* remoteSessionId = "scriptedsession";

  explicit ScriptedReceiver(int identityNumber) : identity_(identity(identityNumber)) {
    router_->add("POST", apiRoutePath(ApiRoute::preUpload), [this](const HttpRequest& r) { return preUpload(r); });
    router_->add("POST", apiRoutePath(ApiRoute::upload), [this](const HttpRequest& r) { return upload(r); });
    router_->add("POST", apiRoutePath(ApiRoute::pair), [this](const HttpRequest& r) { return pair(r); });
    server_ = startLoopbackServer(router_, identity_);
  }

  Device device() const {
    return Device{QStringLiteral("127.0.0.1"), int(server_->port()), identity_.certificateHash,
                  QStringLiteral("Delta"), QStringLiteral("Linux"), DeviceType::linux};
  }
  FavoriteDevice pairedRecord() const {
    FavoriteDevice record;
    record.id = QStringLiteral("aaaa");
    record.fingerprint = identity_.certificateHash;
    record.ip = QStringLiteral("127.0.0.1");
    record.port = int(server_->port());
    record.alias = QStringLiteral("Delta");
    record.pairId = QStringLiteral("bbbb");
    return record;
  }

  // 200 accepts every offered file; 204 accepts none.
  int offerStatus = 200;
  // The answer to every upload.
  ApiError uploadRefusal{200, {}, {}};
  // Called after an upload was refused, as a receiver that cancels would act.
  std::function<void()> afterRefusal;

  QList<QByteArray> uploadContentTypes;

 private:
  QCoro::Task<HttpResponse> preUpload(const HttpRequest& request) {
    const std::optional<QString> body = co_await readRequestBodyLimited(request);
    if (offerStatus == 204) co_return HttpResponse{204, {}, {}};
    const Json offer = Json::parse(body.value_or(QString()).toStdString());
    Json tokens = Json::object();
    for (const auto& [id, file] : offer["files"].items()) tokens[id] = "token-" + id;
    co_return jsonResponse(200, std::nullopt, std::nullopt,
                           Json{{"sessionId", remoteSessionId}, {"files", tokens}});
  }

  QCoro::Task<HttpResponse> upload(const HttpRequest& request) {
    uploadContentTypes << request.header("content-type");
    while (co_await request.body().read()) {
    }
    if (uploadRefusal.statusCode == 200) co_return jsonResponse(200);
    if (afterRefusal) QTimer::singleShot(0, afterRefusal);
    co_return jsonResponse(uploadRefusal);
  }

  QCoro::Task<HttpResponse> pair(const HttpRequest& request) {
    co_await readRequestBodyLimited(request);
    const Device own = device();
    const RegisterDto info{own.alias, own.deviceModel, own.deviceType, own.fingerprint.toUpper(), qint64(own.port),
                           protocolVersion};
    co_return jsonResponse(200, std::nullopt, std::nullopt, toMap(PairDto{info, QStringLiteral("cccc")}));
  }

  const StoredSecurityContext& identity_;
  std::shared_ptr<ApiRouter> router_ = std::make_shared<ApiRouter>();
  std::unique_ptr<HttpsServer> server_;
};

}  // namespace pelmora::test
