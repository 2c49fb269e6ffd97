/*
 * Implements the DNS-SD client interfaces in memory, with no daemon or network behind them.
 * FakeDnsSdClient hands its current settings to each object it creates and keeps a non-owning
 * pointer to it. A test therefore sets up the client first, lets the service create its objects,
 * then takes the newest one to raise events or failures. Calls to start, stop and resolve are
 * recorded and never wait, while ready can be held back by a shared Completion.
 */
#pragma once

#include "discovery/mdns/completion.h"
#include "discovery/mdns/dns_sd_client.h"

#include <QPointer>

#include <optional>
#include <vector>

namespace pelmora::test {

// A DNS-SD client whose daemon is the test: it records what the service asks and lets
// the test raise the events and stream failures that a real daemon only shows rarely.
class FakeAdvertisement : public DnsSdAdvertisement {
  Q_OBJECT

 public:
  explicit FakeAdvertisement(DnsSdAdvertisementRequest request) : request_(std::move(request)), name_(request_.name) {}

  QCoro::Task<> ready() override {
    co_await waitFor(readyGate);
    // Read only after the gate has opened, so a test can still set failReady while ready() is
    // held.
    if (failReady) throw DnsSdError(QStringLiteral("advertiseError"), *failReady);
  }
  QCoro::Task<> start() override {
    ++starts;
    co_return;
  }
  QCoro::Task<> stop() override {
    ++stops;
    co_return;
  }
  QString name() const override { return name_; }
  bool isPublished() const override { return published; }

  // Changes name() without emitting anything; the matching event must be raised separately, and
  // request() keeps the original name.
  void rename(const QString& name) { name_ = name; }
  void raise(DnsSdAdvertiseEvent::Kind kind, const QString& name) { emit event({kind, name}); }
  void fail(const QString& message) { emit failed(DnsSdError(QStringLiteral("advertiseError"), message)); }

  const DnsSdAdvertisementRequest& request() const { return request_; }

  std::shared_ptr<Completion> readyGate;
  std::optional<QString> failReady;
  bool published = true;
  int starts = 0;
  int stops = 0;

 private:
  DnsSdAdvertisementRequest request_;
  QString name_;
};

class FakeBrowse : public DnsSdBrowse {
  Q_OBJECT

 public:
  FakeBrowse(std::optional<QString> failStart, std::shared_ptr<Completion> readyGate)
      : failStart_(std::move(failStart)), readyGate_(std::move(readyGate)) {}

  QCoro::Task<> ready() override { co_await waitFor(readyGate_); }
  QCoro::Task<> start() override {
    ++starts;
    // The attempt is counted before it fails, and failStart_ stays set, so a retry on the same
    // browse fails too.
    if (failStart_) throw DnsSdError(QStringLiteral("browseError"), *failStart_);
    co_return;
  }
  QCoro::Task<> stop() override {
    ++stops;
    co_return;
  }
  QCoro::Task<> resolve(DnsSdService service) override {
    // Nothing is reported back here; a resolved event comes only when the test raises it.
    resolved.push_back(service.name);
    co_return;
  }

  void raise(DnsSdBrowseEvent::Kind kind, std::optional<DnsSdService> service) { emit event({kind, std::move(service)}); }
  void fail(const QString& code, const QString& message) { emit failed(DnsSdError(code, message)); }

  int starts = 0;
  int stops = 0;
  std::vector<QString> resolved;

 private:
  std::optional<QString> failStart_;
  std::shared_ptr<Completion> readyGate_;
};

class FakeDnsSdClient : public DnsSdClient {
 public:
  std::unique_ptr<DnsSdAdvertisement> createAdvertisement(const DnsSdAdvertisementRequest& request) override {
    auto advertisement = std::make_unique<FakeAdvertisement>(request);
    // One-shot: the exchange empties the setting, so the advertisement created after this one is
    // ready normally.
    if (failNextReady) advertisement->failReady = std::exchange(failNextReady, std::nullopt);
    advertisement->published = publish;
    advertisement->readyGate = readyGate;
    advertisements.emplace_back(advertisement.get());
    return advertisement;
  }

  std::unique_ptr<DnsSdBrowse> createBrowse(const QString&) override {
    auto browse = std::make_unique<FakeBrowse>(failBrowseStart, readyGate);
    browses.emplace_back(browse.get());
    return browse;
  }

  // Null when none was created and also when the newest has been released; it does not fall back
  // to an older one.
  FakeAdvertisement* lastAdvertisement() const { return advertisements.empty() ? nullptr : advertisements.back().data(); }
  FakeBrowse* lastBrowse() const { return browses.empty() ? nullptr : browses.back().data(); }

  // While set and not done, every new object waits for it in ready().
  std::shared_ptr<Completion> readyGate;
  std::optional<QString> failNextReady;
  // Unlike failNextReady this is copied, so each new browse fails to start until the test clears
  // it.
  std::optional<QString> failBrowseStart;
  bool publish = true;
  // The service releases what it no longer uses; a pointer here then reads null.
  std::vector<QPointer<FakeAdvertisement>> advertisements;
  std::vector<QPointer<FakeBrowse>> browses;
};

}  // namespace pelmora::test
