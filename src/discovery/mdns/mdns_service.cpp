/*
 * Announces this device over DNS-SD and turns services found by browsing into verified peer
 * endpoints. A found service is resolved, its candidate addresses are probed with HELLO, and the
 * first answer is stored by service name and reported as presence; a later loss is reported from
 * that entry. Browse steps run through one chain of completions, and two counters mark stale work:
 * the generation moves with each requested stop, the resolve epoch with each executed start and
 * stop. A failed browse is torn down and retried with growing waits, while a failed advertisement
 * stays down until started again.
 */
#include "discovery/mdns/mdns_service.h"

#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "core/notifier.h"
#include "discovery/discovery_host.h"
#include "discovery/mdns/avahi_dns_sd_client.h"
#include "discovery/mdns/candidate_address.h"
#include "discovery/network_state.h"
#include "transfer/wire/register_dto.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace pelmora {

namespace {

const Logger log("Mdns");

const QString versionKey = QStringLiteral("v");
const QString fingerprintKey = QStringLiteral("fp");
const QString ipv4Key = QStringLiteral("ip4");

// The message leading a failure of a third-party resolver's callback registration,
// which some DNS-SD clients report on the browse's stream.
const QString resolveCallbackFailurePrefix = QStringLiteral("Failed to register service info callback (error ");

// Needs a captured exception: rethrowing an empty exception_ptr is undefined behaviour, so both
// callers test `failure` first.
QString errorText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// A task that is left to run on its own; its frame goes when it ends.
void detach(QCoro::Task<>) {}

// Objects of the client may be the sender of the signal that is running now.
template <class T>
void releaseLater(std::unique_ptr<T> object) {
  // Ownership passes from the unique_ptr to Qt, which deletes the object once control is back in
  // the event loop. A null pointer is ignored, so callers need not check whether there was
  // anything to drop.
  if (object) object.release()->deleteLater();
}

// The longest prefix of `text` that ends on a code point boundary and fits in `maxBytes`
// UTF-8 bytes, as a length in UTF-16 units.
qsizetype codePointCut(const QString& text, qsizetype maxBytes) {
  // Stopping at the first code point that would overflow leaves `i` on a boundary. Forty "é" of
  // two bytes each with a limit of 63 stop at i = 31: 62 bytes are used and the next one would
  // make 64.
  qsizetype bytes = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    // A surrogate pair is one code point of four bytes and is taken or left whole. An unpaired
    // surrogate is handled as a single unit and counts three bytes.
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    const char32_t code = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
    const qsizetype size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes + size > maxBytes) break;
    bytes += size;
    i += pair ? 2 : 1;
  }
  return i;
}

}  // namespace

// Clearing the handles makes a second cancel harmless, since disconnecting an empty connection
// does nothing.
void MdnsService::Subscription::cancel() {
  QObject::disconnect(events);
  QObject::disconnect(errors);
  events = {};
  errors = {};
}

MdnsService::MdnsService(std::unique_ptr<DnsSdClient> client, Context context, MdnsTiming timing)
    : client_(std::move(client)), context_(std::move(context)), timing_(std::move(timing)) {
  // Single shot, because scheduleBrowseRetry decides after each failure whether there is another
  // try and how long it waits.
  retryTimer_.setSingleShot(true);
  connect(&retryTimer_, &QTimer::timeout, this, &MdnsService::onRetryTimer);
}

MdnsService::~MdnsService() {
  // Disconnecting comes first, so that a signal sent while the objects below are destroyed cannot
  // reach a service that is half torn down.
  advertiseSubscription_.cancel();
  browseSubscription_.cancel();
  // Before the client that made them.
  registration_.reset();
  discovery_.reset();
}

// The lambdas keep references and read the values at each call, so nothing is frozen here. A
// changed device name, for example, is picked up by the next advertise(), while a running
// advertisement keeps the name it started with.
MdnsService::Context MdnsService::contextFrom(DiscoveryHost& host, const Notifier<NetworkState>& networkState,
                                              MdnsNearbyDevices nearbyDevices) {
  return Context{host.networkLog(),
                 [&host] { return host.settings().deviceName; },
                 [&host] { return host.ownFingerprint(); },
                 [&networkState] {
                   const auto& addresses = networkState.state().localIps;
                   return QStringList(addresses.begin(), addresses.end());
                 },
                 std::move(nearbyDevices)};
}

// The client is built in its own statement because it needs the log from `context`, which the next
// statement moves from.
std::unique_ptr<MdnsService> MdnsService::createWithAvahi(Context context) {
  auto client = std::make_unique<AvahiDnsSdClient>(context.networkLog);
  return std::make_unique<MdnsService>(std::move(client), std::move(context));
}

std::optional<QString> MdnsService::advertisedName() const {
  if (!registration_) return std::nullopt;
  return registration_->name();
}

// Blank means empty or only whitespace. A name that is not blank is used as given, with its outer
// spaces, because the trimmed text serves only for the test.
QString MdnsService::instanceNameFor(const QString& deviceName) {
  const QString name = deviceName.trimmed().isEmpty() ? defaultInstanceName : deviceName;
  const qsizetype fits = codePointCut(name, maxInstanceNameBytes);
  if (fits == name.size()) return name;
  // Prefer not to split a letter from its accents; a single cluster longer than the
  // label falls back to the code point cut.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  // With 62 "a", then "e" and a combining accent of two bytes, the code point cut is 63, between
  // the "e" and its accent. That is no grapheme boundary, so the cut moves back to 62 and the
  // whole letter is dropped.
  graphemes.setPosition(int(fits));
  qsizetype cut = graphemes.isAtBoundary() ? fits : graphemes.toPreviousBoundary();
  // The search gives 0 when the first cluster alone is too long and -1 when it finds no boundary;
  // either would leave an empty name.
  if (cut <= 0) cut = fits;
  return name.left(cut);
}

// Entries that are not IPv4 literals are skipped, and none at all gives nullopt rather than an
// empty string. Addresses of 15 characters take 16 each with their comma, so fifteen of them fill
// 239 characters and a sixteenth, making 255, ends the list.
std::optional<QString> MdnsService::joinIpv4Attribute(const QStringList& addresses) {
  QString joined;
  for (const QString& address : addresses) {
    if (!isIPv4Literal(address)) continue;
    const QString candidate = joined.isEmpty() ? address : joined + QLatin1Char(',') + address;
    // Later addresses that would still fit are left out too: the list keeps its order.
    if (candidate.size() > maxIpv4AttributeLength) break;
    joined = candidate;
  }
  if (joined.isEmpty()) return std::nullopt;
  return joined;
}

// Decides in onBrowseError between logging and a restart of the browse, so a message not
// recognised here costs the running browse. Both the error code and the message must match: three
// names are compared whole, the other texts only as prefixes because details may follow them.
bool MdnsService::isResolveFailure(const std::exception& error) {
  const auto* failure = dynamic_cast<const DnsSdError*>(&error);
  if (!failure || failure->code() != QLatin1String(dnsSdDiscoveryError)) return false;
  const QString& message = failure->message();
  if (message.isNull()) return false;
  static const QStringList names = {QStringLiteral("discoveryServiceResolveFailed"),
                                    QStringLiteral("discoveryUndiscoveredServiceResolveFailed"),
                                    QStringLiteral("discoveryTxtResolveFailed")};
  return names.contains(message) || message.startsWith(QLatin1String(dnsSdServiceResolveFailed)) ||
         message.startsWith(QLatin1String(dnsSdUndiscoveredServiceResolveFailed)) ||
         message.startsWith(resolveCallbackFailurePrefix);
}

// Turns any exception into a log entry, so that awaiting the result does not throw. Detached tasks
// rely on this because nobody looks at their outcome, and the browse chain relies on it to reach
// its completion. The label is taken by value because the coroutine can outlive the caller's
// string.
QCoro::Task<> MdnsService::guardOperation(QCoro::Task<> operation, QString label) {
  try {
    co_await operation;
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Unexpected mDNS %1 failure").arg(label), QString::fromUtf8(error.what()));
  } catch (...) {
    log.warning(QStringLiteral("Unexpected mDNS %1 failure").arg(label), QStringLiteral("unknown error"));
  }
}

// --- advertising ---------------------------------------------------------------------

QCoro::Task<> MdnsService::startAdvertising(int port) {
  // The port of a second call is ignored while an advertisement exists. To move to another port,
  // stop first and then start.
  if (registration_) co_return;
  if (advertiseStartup_) {
    co_await advertiseStartup_;
    co_return;
  }
  // The shared task lets several callers await the same startup, including stopAdvertising, which
  // must not run in the middle of it.
  const SharedTask<> startup(guardOperation(advertise(port), QStringLiteral("advertise startup")));
  advertiseStartup_ = startup;
  co_await startup;
  // A stop that waited for the same startup may have cleared the member already, and a newer start
  // may have replaced it. Only this call's own entry is removed.
  if (advertiseStartup_ == startup) advertiseStartup_ = {};
}

QCoro::Task<> MdnsService::advertise(int port) {
  const QString name = instanceNameFor(context_.deviceName());
  std::map<QString, QString> txt{{versionKey, protocolVersion}, {fingerprintKey, context_.fingerprint()}};
  // Without a usable address the key is left out entirely, and a peer running this code then falls
  // back on the resolved host addresses in candidateAddresses.
  if (const auto addresses = joinIpv4Attribute(context_.localIps())) txt[ipv4Key] = *addresses;
  // Kept for onAdvertiseEvent, which may log a publication after this coroutine has ended.
  advertisedPort_ = port;

  std::exception_ptr failure;
  try {
    auto created = client_->createAdvertisement({name, serviceType, port, txt});
    DnsSdAdvertisement* advertisement = created.get();
    co_await advertisement->ready();
    // Both signals are connected before start(), so that an event or failure reported during the
    // start is not missed.
    advertiseSubscription_.events = connect(advertisement, &DnsSdAdvertisement::event, this,
                                            &MdnsService::onAdvertiseEvent);
    advertiseSubscription_.errors = connect(advertisement, &DnsSdAdvertisement::failed, this,
                                            &MdnsService::onAdvertiseError);
    // Ownership moves to the member before start() is awaited. The raw pointer then serves to
    // tell, after the wait, whether this advertisement is still the current one.
    registration_ = std::move(created);
    co_await advertisement->start();
    // Stopped meanwhile.
    if (registration_.get() != advertisement) co_return;
    // Without a daemon the advertisement waits; it reports when it goes out.
    if (advertisement->isPublished()) {
      context_.networkLog.log(NetworkLogChannel::mdns,
                              QStringLiteral("Advertising %1 on %2 port %3")
                                  .arg(quoted(advertisement->name()), serviceType, QString::number(port)));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure ends here and does not reach the caller. With registration_ null again, a later
  // startAdvertising makes a fresh attempt; if the failure came before the move above, there is
  // nothing to release.
  if (failure) {
    const QString text = errorText(failure);
    log.warning(QStringLiteral("Failed to advertise mDNS service"), text);
    context_.networkLog.log(NetworkLogChannel::mdns, QStringLiteral("Advertise failed: ") + text);
    advertiseSubscription_.cancel();
    releaseLater(std::move(registration_));
  }
}

void MdnsService::onAdvertiseEvent(const DnsSdAdvertiseEvent& event) {
  switch (event.kind) {
    case DnsSdAdvertiseEvent::Kind::nameExists:
      context_.networkLog.log(NetworkLogChannel::mdns, QStringLiteral("Advertise name already exists: ") + event.name);
      break;
    case DnsSdAdvertiseEvent::Kind::published:
      context_.networkLog.log(NetworkLogChannel::mdns,
                              QStringLiteral("Advertising %1 on %2 port %3")
                                  .arg(quoted(event.name), serviceType, QString::number(advertisedPort_)));
      break;
  }
}

// Runs inside a signal of the advertisement, so the cleanup is detached and the object itself is
// deleted later. No retry is scheduled for advertising.
void MdnsService::onAdvertiseError(const DnsSdError& error) {
  const QString text = QString::fromUtf8(error.what());
  log.warning(QStringLiteral("mDNS advertise stream failed"), text);
  context_.networkLog.log(NetworkLogChannel::mdns, QStringLiteral("Advertise failed: ") + text);
  detach(guardOperation(stopAdvertising(), QStringLiteral("advertise cleanup")));
}

QCoro::Task<> MdnsService::stopAdvertising() {
  // The start is guarded: it never fails.
  if (advertiseStartup_) co_await advertiseStartup_;
  // The members are emptied before stop() is awaited, so the service already counts as not
  // advertising during the wait. The name is read below while the registration is still running,
  // for the log entry at the end.
  auto registration = std::move(registration_);
  auto subscription = std::exchange(advertiseSubscription_, {});
  advertiseStartup_ = {};
  const std::optional<QString> name =
      registration ? std::optional<QString>(registration->name()) : std::nullopt;
  if (registration) {
    try {
      co_await registration->stop();
    } catch (...) {
      // The advertisement is dropped either way.
    }
  }
  subscription.cancel();
  if (name) context_.networkLog.log(NetworkLogChannel::mdns, QStringLiteral("Stopped advertising ") + quoted(*name));
  releaseLater(std::move(registration));
}

// --- browsing --------------------------------------------------------------------------

QCoro::Task<> MdnsService::enqueueBrowseOperation(std::function<QCoro::Task<>()> operation) {
  // Each operation puts its own completion at the end of the chain and waits for the one it
  // replaced. With A running, B waits for A's completion and C for B's, which gives the order of
  // the calls without a separate queue.
  auto previous = std::exchange(browseChain_, std::make_shared<Completion>());
  const auto step = browseChain_;
  co_await waitFor(std::move(previous));
  co_await guardOperation(operation(), QStringLiteral("browse operation"));
  // Reached even when the operation failed, because guardOperation swallows the exception. If it
  // were skipped, every later browse operation would wait forever.
  step->complete();
}

// Not a coroutine itself: the timer, the count and the generation are handled at the moment of the
// call, not when the queued step runs. Asking for a start thus cancels a pending retry and grants
// a full set of new ones.
QCoro::Task<> MdnsService::startBrowse() {
  retryTimer_.stop();
  retryCount_ = 0;
  const int generation = browseGeneration_;
  return enqueueBrowseOperation([this, generation] { return startBrowseIfCurrent(generation); });
}

// The generation rises at once, before the step waits its turn, and so cancels starts still in the
// queue. A start queued with generation 0 and followed by a stop finds generation 1 when it runs
// and does nothing.
QCoro::Task<> MdnsService::stopBrowse() {
  ++browseGeneration_;
  retryTimer_.stop();
  retryCount_ = 0;
  return enqueueBrowseOperation([this] { return stopBrowseNow(); });
}

QCoro::Task<> MdnsService::startBrowseIfCurrent(int generation) {
  // A browse that runs already is not restarted.
  if (generation == browseGeneration_ && !discovery_) co_await startBrowseNow();
}

// Must run as a step of the browse chain, with no browse present. The generation, epoch and browse
// pointer are captured for the handlers, which use them to recognise signals that no longer belong
// to the current browse.
QCoro::Task<> MdnsService::startBrowseNow() {
  const int generation = browseGeneration_;
  const QString ownFingerprint = context_.fingerprint();
  const int epoch = ++resolveEpoch_;

  std::exception_ptr failure;
  try {
    discovery_ = client_->createBrowse(serviceType);
    DnsSdBrowse* browse = discovery_.get();
    co_await browse->ready();
    browseSubscription_.events =
        connect(browse, &DnsSdBrowse::event, this, [this, generation, ownFingerprint, epoch, browse](const DnsSdBrowseEvent& event) {
          onBrowseEvent(event, generation, ownFingerprint, epoch, browse);
        });
    browseSubscription_.errors = connect(browse, &DnsSdBrowse::failed, this, [this, generation, browse](const DnsSdError& error) {
      onBrowseError(error, generation, browse);
    });
    co_await browse->start();
    if (discovery_.get() != browse) co_return;
    // Set only once the start has succeeded, so a browse that never got going cannot count as a
    // long run in restartBrowseAfterError.
    browseStartedAt_ = timing_.now();
    context_.networkLog.log(NetworkLogChannel::mdns, QStringLiteral("Browsing ") + serviceType);
  } catch (...) {
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and the cleanup below has to wait.
    failure = std::current_exception();
  }
  if (failure) {
    const QString text = errorText(failure);
    log.warning(QStringLiteral("Failed to start mDNS browse"), text);
    context_.networkLog.log(NetworkLogChannel::mdns, QStringLiteral("Browse failed: ") + text);
    co_await stopBrowseNow();
    // Does nothing if stopBrowse was called during the cleanup, since the generation has then
    // moved on.
    scheduleBrowseRetry(generation);
  }
}

// All state is reset before the first wait. With discovery_ empty, signals that still arrive
// during stop() fail the pointer check in the handlers, and the raised epoch makes verifications
// under way discard their results. Peers already reported are not announced as lost here.
QCoro::Task<> MdnsService::stopBrowseNow() {
  auto subscription = std::exchange(browseSubscription_, {});
  auto browse = std::move(discovery_);
  browseStartedAt_.reset();
  ++resolveEpoch_;
  endpointsByName_.clear();
  pendingVerifications_.clear();
  if (browse) {
    try {
      co_await browse->stop();
    } catch (...) {
      // The browse is dropped either way.
    }
  }
  subscription.cancel();
  if (browse) context_.networkLog.log(NetworkLogChannel::mdns, QStringLiteral("Stopped browsing ") + serviceType);
  releaseLater(std::move(browse));
}

void MdnsService::scheduleBrowseRetry(int generation) {
  if (generation != browseGeneration_ || retryTimer_.isActive()) return;
  if (retryCount_ >= maxBrowseRetries) {
    context_.networkLog.log(
        NetworkLogChannel::mdns,
        QStringLiteral("Browse recovery stopped after %1 retries; refresh to retry").arg(maxBrowseRetries));
    return;
  }
  // With the default unit of 1000 ms the waits are 1000, 2000 and 4000 ms for counts 0, 1 and 2. A
  // further failure finds the count at 3 and ends the retries above.
  const auto delay = timing_.retryUnit * (1 << retryCount_);
  ++retryCount_;
  retryGeneration_ = generation;
  log.fine(QStringLiteral("mDNS browse retry %1 in %2 ms").arg(retryCount_).arg(delay.count()));
  retryTimer_.start(delay);
}

// Goes to the queue directly instead of through startBrowse, which would reset retryCount_ and so
// make the retries endless. The generation check still drops the retry if a stop came in between.
void MdnsService::onRetryTimer() {
  const int generation = retryGeneration_;
  detach(enqueueBrowseOperation([this, generation] { return startBrowseIfCurrent(generation); }));
}

QCoro::Task<> MdnsService::restartBrowseAfterError(int generation, DnsSdBrowse* browse) {
  // Checked again because the step may have waited in the queue. If one browse reports two
  // failures, the first step removes it and the second finds another pointer and leaves.
  if (generation != browseGeneration_ || discovery_.get() != browse) co_return;
  // Must come before stopBrowseNow, which clears browseStartedAt_. After three retries, a browse
  // that fails after 20 seconds gets no further try, while one that fails after 90 seconds starts
  // again with the shortest wait.
  if (browseStartedAt_ && timing_.now() - *browseStartedAt_ >= browseRunThatResetsRetries) retryCount_ = 0;
  co_await stopBrowseNow();
  scheduleBrowseRetry(generation);
}

void MdnsService::onBrowseError(const DnsSdError& error, int generation, DnsSdBrowse* browse) {
  if (generation != browseGeneration_ || discovery_.get() != browse) return;
  const QString text = QString::fromUtf8(error.what());
  if (isResolveFailure(error)) {
    log.warning(QStringLiteral("mDNS service resolution failed"), text);
    context_.networkLog.log(NetworkLogChannel::mdns, QStringLiteral("Resolve failed: ") + text);
    return;
  }
  log.warning(QStringLiteral("mDNS browse stream failed"), text);
  context_.networkLog.log(NetworkLogChannel::mdns, QStringLiteral("Browse failed: ") + text);
  // The restart is queued rather than run here, so that it cannot overlap a start or stop in
  // progress.
  detach(enqueueBrowseOperation(
      [this, generation, browse] { return restartBrowseAfterError(generation, browse); }));
}

// Reacts to a signal and must not block, so resolving and verifying run as detached, guarded
// tasks. Losses are handled directly, and events of a replaced browse are dropped first.
void MdnsService::onBrowseEvent(const DnsSdBrowseEvent& event, int generation, const QString& ownFingerprint,
                                int epoch, DnsSdBrowse* browse) {
  if (generation != browseGeneration_ || discovery_.get() != browse) return;
  switch (event.kind) {
    case DnsSdBrowseEvent::Kind::found:
      if (event.service) {
        // resolveService takes the service by value, because the event is only a reference and may
        // be gone once the coroutine is suspended.
        detach(guardOperation(resolveService(*event.service, browse), QStringLiteral("resolve ") + event.service->name));
      }
      break;
    case DnsSdBrowseEvent::Kind::resolved:
      if (event.service) {
        detach(guardOperation(verifyResolvedService(*event.service, ownFingerprint, epoch),
                              QStringLiteral("verify ") + event.service->name));
      }
      break;
    case DnsSdBrowseEvent::Kind::lost:
      if (event.service) onServiceLost(*event.service, epoch);
      break;
    case DnsSdBrowseEvent::Kind::resolveFailed:
      context_.networkLog.log(
          NetworkLogChannel::mdns,
          QStringLiteral("Resolve failed for ") + (event.service ? event.service->name : QStringLiteral("null")));
      break;
    case DnsSdBrowseEvent::Kind::other:
      break;
  }
}

// Only requests the resolution. The addresses and attributes come back as a separate resolved
// event, which starts the verification.
QCoro::Task<> MdnsService::resolveService(DnsSdService service, DnsSdBrowse* browse) {
  try {
    co_await browse->resolve(service);
  } catch (const std::exception& error) {
    const QString text = QString::fromUtf8(error.what());
    log.warning(QStringLiteral("Failed to resolve mDNS service ") + service.name, text);
    context_.networkLog.log(NetworkLogChannel::mdns,
                            QStringLiteral("Resolve failed for %1: %2").arg(service.name, text));
  }
}

// --- verification ----------------------------------------------------------------------

QCoro::Task<> MdnsService::verifyResolvedService(DnsSdService service, QString ownFingerprint, int epoch) {
  if (epoch != resolveEpoch_) co_return;
  const std::optional<QString> fingerprint = service.attribute(fingerprintKey);
  // Our own advertisement.
  if (fingerprint && *fingerprint == ownFingerprint) co_return;
  const std::optional<QString> version = service.attribute(versionKey);
  // A missing or empty version is let through; one that is present must begin with "F", or the
  // service is ignored without a log entry.
  if (version && !version->isEmpty() && !version->startsWith(QLatin1Char('F'))) co_return;

  // Lower case makes differently written forms of one fingerprint share an entry, even under
  // several service names. Without a fingerprint the instance name is the only thing to go by.
  const QString key = fingerprint ? fingerprint->toLower() : service.name;
  // One verification per peer at a time; later resolutions of it join the running one,
  // and its failure is reported once, by the resolution that started it.
  if (const auto pending = pendingVerifications_.find(key); pending != pendingVerifications_.end()) {
    const SharedTask<> running = pending->second;
    try {
      co_await running;
    } catch (...) {
    }
    co_return;
  }
  const SharedTask<> verification(verifyEndpoints(service, fingerprint, epoch));
  pendingVerifications_[key] = verification;
  const auto alive = lifetime_.watch();
  std::exception_ptr failure;
  try {
    co_await verification;
  } catch (...) {
    failure = std::current_exception();
  }
  // Must precede any use of a member, since the service may have been destroyed during the wait.
  if (!alive) co_return;
  // stopBrowseNow may have cleared the map and a new browse put another task under the same key.
  // Comparing the tasks keeps this call from removing that newer entry.
  if (const auto entry = pendingVerifications_.find(key);
      entry != pendingVerifications_.end() && entry->second == verification) {
    pendingVerifications_.erase(entry);
  }
  if (failure) std::rethrow_exception(failure);
}

// Tries the candidates one after another, best first, and ends at the first that answers. Every
// wait is followed by a check that the service exists and the epoch still holds, so a stopped
// browse records nothing.
QCoro::Task<> MdnsService::verifyEndpoints(DnsSdService service, std::optional<QString> fingerprint, int epoch) {
  if (epoch != resolveEpoch_) co_return;
  const QStringList candidates = candidateAddresses(service, fingerprint);
  if (candidates.isEmpty()) co_return;

  const auto& nearby = context_.nearbyDevices;
  const auto knownAt = [&](const std::optional<Device>& device) {
    return device && device->port == service.port && candidates.contains(device->ip);
  };
  // A peer already known at the advertised port and one of the candidate addresses needs no HELLO.
  // If it is known only at another address or port, the probing goes ahead.
  if (const auto known = nearby.deviceByFingerprint(fingerprint); knownAt(known)) {
    onEndpointVerified(service, *known, fingerprint, true);
    co_return;
  }
  const auto alive = lifetime_.watch();
  for (const QString& candidate : candidates) {
    if (epoch != resolveEpoch_) co_return;
    const std::optional<Device> device = co_await nearby.helloEndpoint(candidate, service.port, fingerprint);
    // The order matters: `alive` is tested first because resolveEpoch_ is a member and must not be
    // read once the service is gone.
    if (!alive || epoch != resolveEpoch_) co_return;
    if (device) {
      onEndpointVerified(service, *device, fingerprint);
      co_return;
    }
    // Verified meanwhile by another way, at one of these addresses.
    if (fingerprint && !fingerprint->isEmpty()) {
      if (const auto known = nearby.deviceByFingerprint(fingerprint); knownAt(known)) {
        onEndpointVerified(service, *known, fingerprint, true);
        co_return;
      }
    }
  }
  context_.networkLog.log(NetworkLogChannel::mdns, QStringLiteral("Could not verify any endpoint for %1 in %2")
                                                       .arg(service.name, candidates.join(QLatin1Char(','))));
}

// Returns the addresses to probe, best score first, without duplicates and at most
// maxCandidateAddresses of them. An empty result means there is nothing to probe, and
// verifyEndpoints then ends silently.
QStringList MdnsService::candidateAddresses(const DnsSdService& service,
                                            const std::optional<QString>& fingerprint) const {
  QStringList ordered;
  const auto add = [&ordered](const QString& address) {
    if (!ordered.contains(address)) ordered.append(address);
  };
  if (const auto attribute = service.attribute(ipv4Key)) {
    for (const QString& piece : attribute->split(QLatin1Char(','))) add(piece.trimmed());
  }
  for (const QString& address : service.hostAddresses) add(address);
  ordered.removeIf([](const QString& address) { return !isIPv4Literal(address) || !isReachableCandidateAddress(address); });
  if (ordered.isEmpty()) return {};

  // The last known address of the peer goes into the score along with this device's own addresses.
  const std::optional<QString> knownIp = knownIpFor(fingerprint);
  const QStringList localIps = context_.localIps();
  std::vector<std::pair<int, QString>> scored;
  scored.reserve(std::size_t(ordered.size()));
  for (const QString& address : ordered) scored.emplace_back(scoreCandidateAddress(address, localIps, knownIp), address);
  // Equal scores keep their order: the peer's own list before the resolved addresses.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QStringList candidates;
  for (const auto& [score, address] : scored) {
    if (candidates.size() == maxCandidateAddresses) break;
    candidates.append(address);
  }
  return candidates;
}

std::optional<QString> MdnsService::knownIpFor(const std::optional<QString>& fingerprint) const {
  const auto device = context_.nearbyDevices.deviceByFingerprint(fingerprint);
  if (!device) return std::nullopt;
  return device->ip;
}

// Records what onServiceLost will need, since a loss is matched by service name alone. Repeated
// verification of the same name overwrites the entry with the latest endpoint.
void MdnsService::onEndpointVerified(const DnsSdService& service, const Device& device,
                                     const std::optional<QString>& fingerprint, bool usedKnownEndpoint) {
  auto& networkLog = context_.networkLog;
  if (service.port != device.port) {
    networkLog.log(NetworkLogChannel::mdns,
                   QStringLiteral("%1 advertised port %2, but reported %3")
                       .arg(service.name, QString::number(service.port), QString::number(device.port)));
  }
  const QString verifiedFingerprint = fingerprint ? *fingerprint : device.fingerprint;
  // Stores the port the device reported, not the advertised one. If 5000 was advertised and the
  // device says 5001, the later loss is reported for 5001.
  endpointsByName_[service.name] = MdnsEndpoint{device.ip, device.port, verifiedFingerprint};
  networkLog.log(NetworkLogChannel::mdns,
                 QStringLiteral("%1 %2 at %3:%4")
                     .arg(usedKnownEndpoint ? QStringLiteral("Using known endpoint") : QStringLiteral("Verified"),
                          service.name, device.ip, QString::number(device.port)));
  context_.nearbyDevices.markMdnsPresence(verifiedFingerprint);
}

void MdnsService::onServiceLost(const DnsSdService& service, int epoch) {
  if (epoch != resolveEpoch_) return;
  // Taking the node out of the map makes a second loss of the same name silent. The node also owns
  // the endpoint until the end of this method, so the reference below stays valid even if the map
  // changes during the calls.
  const auto node = endpointsByName_.extract(service.name);
  // A service that was never verified goes silently.
  if (!node) return;
  const MdnsEndpoint& endpoint = node.mapped();
  context_.networkLog.log(NetworkLogChannel::mdns, QStringLiteral("Lost %1 at %2").arg(service.name, endpoint.ip));
  context_.nearbyDevices.onMdnsServiceLost(endpoint.fingerprint, endpoint.ip, endpoint.port);
}

}  // namespace pelmora
