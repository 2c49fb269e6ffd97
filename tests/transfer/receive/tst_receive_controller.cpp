/*
 * Drives a ReceiveController through an HTTPS server on the loopback address, as a sending device
 * would: an offer goes to pre-upload, the answer names a session id and one token per file, and
 * the files are then posted with their tokens. Server and test share one event loop, so the
 * controller makes progress while a client helper waits for its answer. init builds a fresh store,
 * container, controller and server for every test, and cleanup takes them down from the server
 * inwards. The tests look at the answer first, then at what it left behind in the inbox, the
 * session, the network log, the notices and the stored history.
 */
#include "../../core/read_only_folder.h"
#include "../server/server_fixture.h"

#include "core/container/app_container.h"
#include "core/container/block_on.h"
#include "core/favorites/favorites_service.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "core/settings/sha1_hex.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/receive/receive_controller.h"
#include "transfer/receive/receive_prompts.h"
#include "transfer/client/peer_http_clients.h"
#include "transfer/server/api_router.h"
#include "transfer/wire/pre_upload_response_dto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>

#include <sched.h>
#include <time.h>
#include <sys/mount.h>

using namespace pelmora;
using namespace pelmora::test;
using namespace std::chrono_literals;

namespace {

// Offers carry pairIdHere, which is the id of the stored favorite. pairIdThere is stored in that
// favorite's pairId; when that field is empty the pairing counts as not completed and the offer
// gets a 401.
const QString pairIdHere = QStringLiteral("c0ffee00c0ffee00c0ffee00c0ffee00");
const QString pairIdThere = QStringLiteral("beef0000beef0000beef0000beef0000");
// Numbers passed to identity(), which select a certificate with its key. The favorite stores the
// fingerprint of senderIdentity, so a connection made as strangerIdentity matches no paired device
// even when it quotes a correct pair id, session id or token.
constexpr int receiverIdentity = 1;
constexpr int senderIdentity = 2;
constexpr int strangerIdentity = 3;

QString fingerprintOfIdentity(int number) { return fingerprintOf(sslCertificateOf(identity(number))); }

// The receiving user's screen: records what it was asked to show.
class RecordingPrompts : public ReceivePrompts {
 public:
  void showNotice(const UserNotice& notice) override { notices.push_back(notice.text); }

  // Kept in the order shown, which the tests rely on: index 0 is the notice that an upload
  // started, index 1 the one that tells how it ended.
  std::vector<UserText> notices;
};

struct OfferedFile {
  QString id;
  QString fileName;
  QByteArray content;
  std::optional<qint64> size;  // when it differs from the content's

  // Offers that are never uploaded declare a size of 1 with no content, which keeps tests with
  // very many files cheap. A size of -1 passes through unchanged and makes the offer malformed.
  qint64 offeredSize() const { return size.value_or(content.size()); }
};

QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  // Seeded with the size, so a failing run can be repeated with the same bytes. Two calls with one
  // size return equal content; files that must differ need different sizes.
  QRandomGenerator rng(size);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char(rng.generate() & 0xFF);
  return bytes;
}

// Builds the JSON of an offer. A password hash or an overwrite answer that is not given goes out
// as null instead of being left out, and a null overwrite answer is what makes the receiver ask
// about existing files.
QByteArray offerBody(const std::vector<OfferedFile>& files, const std::optional<QString>& passwordHash = std::nullopt,
                     std::optional<bool> overwrite = std::nullopt, const QString& pairId = pairIdHere) {
  Json object = Json::object();
  object["pairId"] = pairId.toStdString();
  Json offered = Json::object();
  // Appended without the ordered map's search for an earlier key: offers may be large.
  auto& entries = static_cast<Json::object_t::Container&>(offered.get_ref<Json::object_t&>());
  for (const OfferedFile& file : files) {
    // Because the search is skipped, two files with one id would go out as a repeated key. The ids
    // in a test's list must therefore be distinct.
    entries.emplace_back(file.id.toStdString(), Json{{"id", file.id.toStdString()},
                                                     {"fileName", file.fileName.toStdString()},
                                                     {"size", file.offeredSize()},
                                                     {"fileType", "application/octet-stream"}});
  }
  // entries refers to the storage inside offered, so the move has to wait until the last file is
  // appended.
  object["files"] = std::move(offered);
  object["passswordHash"] = passwordHash ? Json(passwordHash->toStdString()) : Json(nullptr);
  object["overwriteFiles"] = overwrite ? Json(*overwrite) : Json(nullptr);
  return QByteArray::fromStdString(object.dump());
}

// Parsed by the codec, which finds repeated keys through an index: a plain parse of an
// answer naming 100,000 files compares every key with every earlier one.
Json jsonOf(const RawResponse& response) {
  try {
    return parseJsonObject(response.body, "answer");
  } catch (const CodecError&) {
    // A null value instead of an exception: contains() is false on it, so messageOf and codeOf
    // give an empty string for an empty or unreadable body. Code that indexes the result directly
    // has to be sure of the answer first.
    return Json();
  }
}

QString messageOf(const RawResponse& response) {
  const Json body = jsonOf(response);
  return body.contains("message") ? QString::fromStdString(body["message"].get<std::string>()) : QString();
}

// An empty string means that the answer carried no code. The tests use this to tell refusals of an
// offer, which have a message only, from refusals of an upload, which have both.
QString codeOf(const RawResponse& response) {
  const Json body = jsonOf(response);
  return body.contains("code") ? QString::fromStdString(body["code"].get<std::string>()) : QString();
}

// CPU time of the calling thread in whole milliseconds, useful only as the difference of two
// readings. 2 s and 345,678,901 ns give 2000 + 345 = 2345. Time in which the thread waits or
// another program runs is not counted.
qint64 threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  // The first field is the average over the last minute. The value is only printed beside the
  // measured times, so an empty string is enough where the file cannot be opened.
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').value(0)) : QString();
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  // The marker keeps a missing file apart from an empty one. Without it the check of empty.txt,
  // which expects no bytes, would pass although the file was never created.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file below the folder, relative to it, hidden ones included.
QStringList filesBelow(const QString& folder) {
  QStringList files;
  // Hidden files have to be included, or a temporary file with a leading dot would escape the
  // checks that nothing was left behind. Folders themselves are not listed, and a folder that does
  // not exist gives an empty list.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  // The order in which a folder is read is not fixed, so the list is sorted before it is compared
  // with a literal one.
  files.sort();
  return files;
}

QByteArray uploadTarget(const QString& sessionId, const QString& fileId, const QString& token) {
  // The three values are placed into the query without percent-encoding, so this works for plain
  // ids such as "f1" only. The test with quotes, tabs and line breaks in its ids makes an offer
  // but no upload. Passing all three to one arg call keeps a percent sign in a value from being
  // taken for a placeholder.
  return QStringLiteral("/darova/tarvel/upload?sessionId=%1&fileId=%2&token=%3")
      .arg(sessionId, fileId, token)
      .toUtf8();
}

// Without a Content-Length the receiver cannot compare sizes before the body arrives and has to
// count while it reads. The caller sends the chunks and the closing "0\r\n\r\n" itself, which lets
// a test leave an upload standing half-way.
QByteArray chunkedUploadHead(const QByteArray& target) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
}

QByteArray chunk(const QByteArray& data) {
  // The length is written in hexadecimal: 1000 bytes are announced as 3e8. Empty data would
  // produce "0\r\n\r\n", which ends the body, so it must not be passed for a chunk in the middle.
  return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

}  // namespace

class ReceiveControllerTest : public QObject {
  Q_OBJECT

 private:
  // Holds everything a test writes to disk, both the store and the inbox below it. It has to
  // outlive the objects that use these files, so cleanup removes it last.
  std::unique_ptr<QTemporaryDir> dir_;
  std::shared_ptr<PersistenceService> persistence_;
  std::unique_ptr<AppContainer> container_;
  RecordingPrompts prompts_;
  // The controller's clock. It stands still unless a test moves it, so two minutes of inactivity
  // can pass in no time.
  std::chrono::steady_clock::time_point now_;
  std::unique_ptr<TlsFingerprintRegistry> registry_;
  std::unique_ptr<PeerHttpClients> peerClients_;
  FakeWindow window_;
  std::unique_ptr<ReceiveController> controller_;
  std::unique_ptr<HttpsServer> server_;
  QString inbox_;
  // Set only while a file system is mounted on the inbox; it tells cleanup that there is something
  // to unmount.
  QString mountedInbox_;
  bool discoverable_ = true;

  // A sender whose own server answers cancel requests, for the receiver's cancel.
  std::unique_ptr<HttpsServer> senderServer_;
  QStringList senderCancels_;

  // Makes one request over a connection of its own. A connection that fails, or no answer within
  // 15 seconds, comes back as a default RawResponse and not as a failed check, so the caller has
  // to look at the status. The from address lets a test speak from a second loopback address.
  RawResponse post(const QByteArray& target, const QByteArray& body, int clientIdentity = senderIdentity,
                   const QHostAddress& from = QHostAddress()) {
    RawHttpsClient client;
    if (!client.connect(server_->port(), &identity(clientIdentity), from)) return {};
    client.send(request("POST", target, body));
    const auto responses = client.readResponses(1, 15000);
    return responses.empty() ? RawResponse{} : responses.front();
  }

  RawResponse offer(const std::vector<OfferedFile>& files, const std::optional<QString>& passwordHash = std::nullopt,
                    std::optional<bool> overwrite = std::nullopt, int clientIdentity = senderIdentity) {
    return post("/darova/tarvel/pre-upload", offerBody(files, passwordHash, overwrite), clientIdentity);
  }

  // Offers the files and checks that the session started; the tokens by file id.
  std::map<QString, QString> startSession(const std::vector<OfferedFile>& files, QString& sessionId,
                                          std::optional<bool> overwrite = std::nullopt) {
    const RawResponse response = offer(files, std::nullopt, overwrite);
    // The QtTest checks return without a value, which a function returning a map cannot do. A
    // refusal is therefore reported as a warning and an empty map, with sessionId left as it was;
    // callers compare the number of tokens before they use them.
    if (response.status != 200) {
      qWarning() << "offer refused" << response.status << response.body;
      return {};
    }
    const Json body = jsonOf(response);
    sessionId = QString::fromStdString(body["sessionId"].get<std::string>());
    std::map<QString, QString> tokens;
    for (const auto& [id, token] : body["files"].items()) {
      tokens[QString::fromStdString(id)] = QString::fromStdString(token.get<std::string>());
    }
    return tokens;
  }

  RawResponse upload(const QString& sessionId, const OfferedFile& file, const QString& token,
                     int clientIdentity = senderIdentity, const QHostAddress& from = QHostAddress()) {
    return post(uploadTarget(sessionId, file.id, token), file.content, clientIdentity, from);
  }

  QStringList networkLog() const {
    QStringList lines;
    for (const LogEntry& entry : container_->networkLog().state()) lines << entry.log;
    return lines;
  }

  // A session that finishes, with or without errors, or is canceled writes one such line. One that
  // times out, or is closed because the server stops, writes none, and the tests check for both.
  QStringList statsLines() const { return networkLog().filter(QStringLiteral("[STATS]")); }

  const ReceiveSessionState* session() const { return controller_->session(); }

  // Pairs the sender with the receiver. The port is where the receiver would reach the sender's
  // own server, so it matters only to the test in which the receiver cancels; uploads run over
  // connections the sender opens.
  void addSender(int port = 41284, bool allowUpload = true, bool allowOverwrite = true) {
    FavoriteDevice sender;
    sender.id = pairIdHere;
    sender.fingerprint = fingerprintOfIdentity(senderIdentity);
    sender.ip = QStringLiteral("127.0.0.1");
    sender.port = port;
    sender.alias = QStringLiteral("Office PC");
    sender.deviceType = DeviceType::linux;
    sender.pairId = pairIdThere;
    sender.allowUpload = allowUpload;
    sender.allowOverwrite = allowOverwrite;
    container_->favorites().addFavorite(sender);
  }

  void writeInboxFile(const QString& name, const QByteArray& content) {
    // Neither the inbox nor a subfolder such as sub/ has to exist yet, and opening a file for
    // writing does not create its folder.
    QDir().mkpath(QFileInfo(inbox_ + "/" + name).path());
    QFile file(inbox_ + "/" + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // Each test gets a store in an empty folder, so favorites, settings and history of an earlier
    // test cannot reach it. The inbox is the destination that this store proposes.
    persistence_ = blockOn(PersistenceService::init(PersistenceStartup{dir_->path(), {}, {}, {}, {}}));
    container_ = std::make_unique<AppContainer>(AppContainerOverrides{persistence_, {}, {}, {}});
    inbox_ = persistence_->defaultDestination();
    prompts_ = RecordingPrompts();
    now_ = std::chrono::steady_clock::now();
    senderCancels_.clear();
    discoverable_ = true;

    registry_ = std::make_unique<TlsFingerprintRegistry>();
    // The clients are built on the registry, and the controller is given both, so they are created
    // in this order and destroyed in the opposite one.
    peerClients_ = std::make_unique<PeerHttpClients>(identity(receiverIdentity), *registry_);
    window_ = FakeWindow();  // mounted, not in the foreground
    // The discoverable flag and the clock are handed over as functions that read the members at
    // the moment of the call. Changing discoverable_ or now_ in a test therefore takes effect on a
    // controller that is already running.
    controller_ = std::make_unique<ReceiveController>(ReceiveControllerDependencies{
        .favorites = container_->favorites(),
        .settings = container_->settings(),
        .persistence = container_->persistence(),
        .progress = container_->get<TransferProgressNotifier>(),
        .history = container_->get<ReceiveHistoryNotifier>(),
        .networkLog = container_->networkLog(),
        .window = window_,
        .peerClients = *peerClients_,
        .fingerprints = *registry_,
        .isDiscoverable = [this] { return discoverable_; },
        .now = [this] { return now_; },
        .watchdogPeriod = 20ms,
    });
    controller_->setPrompts(&prompts_);

    auto router = std::make_shared<ApiRouter>();
    controller_->registerRoutes(*router);
    // What another peer asks meanwhile: answered at once whenever the loop is free.
    router->add("GET", "/darova/tarvel/info", [](const HttpRequest&) -> QCoro::Task<HttpResponse> {
      co_return jsonResponse(200, QStringLiteral("OK"));
    });
    server_ = startLoopbackServer(router, identity(receiverIdentity));
    // The usual partner with all permissions. Tests that need other rights, another alias or
    // another port change this entry before they make their offer.
    addSender();
  }

  void cleanup() {
    // The server goes first because its routes lead into the controller, and the controller goes
    // before the clients, the registry and the container it works with. In any other order a
    // request still in progress could reach an object already destroyed.
    server_.reset();
    senderServer_.reset();
    controller_.reset();
    peerClients_.reset();
    registry_.reset();
    container_.reset();
    persistence_.reset();
    // The mount has to go before dir_ is reset, since a folder on which something is mounted
    // cannot be removed. MNT_DETACH takes it out of the tree even if a file on it is still open.
    if (!mountedInbox_.isEmpty()) {
      ::umount2(QFile::encodeName(mountedInbox_).constData(), MNT_DETACH);
      mountedInbox_.clear();
    }
    dir_.reset();
  }

  void receivesSeveralFilesByteIdentical() {
    // An empty file, a short text, one of several MiB and a middle-sized one. The third name mixes
    // both kinds of separator: the backslash counts as one too, so the file lands in photos/2024.
    const std::vector<OfferedFile> files{
        {"f1", "empty.txt", {}, {}},
        {"f2", "notes.txt", "a few words\n", {}},
        {"f3", "photos\\2024/big.bin", randomBytes(3 * 1024 * 1024 + 17), {}},
        {"f4", "small.bin", randomBytes(70000), {}},
    };
    QString sessionId;
    const auto tokens = startSession(files, sessionId);
    QCOMPARE(tokens.size(), files.size());
    QCOMPARE(sessionId.size(), 32);
    QVERIFY(session());
    // 0 + 12 + 3,145,745 + 70,000 = 3,215,757 bytes, the empty file adding nothing. Divided by
    // 1,048,576 this is 3.07, which the statistics line below shows as 3.1 MiB.
    QCOMPARE(container_->get<TransferProgressNotifier>().state().at(sessionId).totalBytes,
             qint64(12 + 3 * 1024 * 1024 + 17 + 70000));
    // Waited for, since the notice need not be there yet when the answer arrives.
    QTRY_COMPARE(prompts_.notices.size(), std::size_t(1));
    QCOMPARE(prompts_.notices[0], UserText::fromKey("senderUploadStarted", {{"name", "Office PC"}}));

    QCOMPARE(upload(sessionId, files[0], tokens.at("f1")).status, 200);
    QCOMPARE(upload(sessionId, files[1], tokens.at("f2")).status, 200);
    // The last two at once, each over its own connection.
    RawHttpsClient first;
    RawHttpsClient second;
    QVERIFY(first.connect(server_->port(), &identity(senderIdentity)));
    QVERIFY(second.connect(server_->port(), &identity(senderIdentity)));
    // Both requests are sent before either answer is read, so the two uploads overlap within one
    // session.
    first.send(request("POST", uploadTarget(sessionId, "f3", tokens.at("f3")), files[2].content));
    second.send(request("POST", uploadTarget(sessionId, "f4", tokens.at("f4")), files[3].content));
    const auto firstAnswer = first.readResponses(1, 15000);
    const auto secondAnswer = second.readResponses(1, 15000);
    QCOMPARE(firstAnswer.size(), std::size_t(1));
    QCOMPARE(secondAnswer.size(), std::size_t(1));
    QCOMPARE(firstAnswer[0].status, 200);
    QCOMPARE(secondAnswer[0].status, 200);
    QCOMPARE(firstAnswer[0].body, QByteArray("{}"));

    QCOMPARE(readFile(inbox_ + "/empty.txt"), QByteArray());
    QCOMPARE(readFile(inbox_ + "/notes.txt"), files[1].content);
    QCOMPARE(readFile(inbox_ + "/photos/2024/big.bin"), files[2].content);
    QCOMPARE(readFile(inbox_ + "/small.bin"), files[3].content);
    QCOMPARE(filesBelow(inbox_), (QStringList{"empty.txt", "notes.txt", "photos/2024/big.bin", "small.bin"}));

    // The last file closed the session, and the history is written soon after.
    QVERIFY(!session());
    // Checked without waiting: by the time the last answer arrives, the session and its progress
    // must already be gone.
    QVERIFY(!container_->get<TransferProgressNotifier>().state().contains(sessionId));
    // Once the notifier is no longer dirty its entries have been written, and only then does
    // reading the store say anything.
    QTRY_VERIFY(!container_->get<ReceiveHistoryNotifier>().isDirty());
    const auto stored = persistence_->readRecordList<HistoryEntry>(prefkeys::files);
    QStringList names;
    for (const HistoryEntry& entry : stored) {
      names << entry.fileName;
      QCOMPARE(entry.alias, std::optional<QString>("Office PC"));
      QCOMPARE(entry.fingerprint, std::optional<QString>(fingerprintOfIdentity(senderIdentity)));
    }
    names.sort();
    QCOMPARE(names, (QStringList{"empty.txt", "notes.txt", "photos/2024/big.bin", "small.bin"}));
    QCOMPARE(statsLines().size(), 1);
    // Only the start is compared, because what follows depends on how long the transfer took.
    QVERIFY2(statsLines()[0].startsWith("[STATS] receive finished with Office PC: 3.1 MiB/3.1 MiB transferred, "
                                        "4 ok, 0 failed, 0 skipped, "),
             qPrintable(statsLines()[0]));
    QVERIFY(networkLog().contains("[TCP] Confirming upload from Office PC, 127.0.0.1 of empty.txt, notes.txt, "
                                  "photos/2024/big.bin, small.bin"));

    // Window not focused: brought forward, then the count.
    QTRY_COMPARE(prompts_.notices.size(), std::size_t(2));
    QCOMPARE(window_.shows, 1);
    QCOMPARE(prompts_.notices[1], UserText::fromKey("senderUploadedCount", {{"name", "Office PC"}, {"n", "4"}}));
  }

  void refusesUploadsThatDoNotMatchTheSession_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // In the table only the missing parameter is a 400 and the missing session a 409. The other
    // refusals are 403, and their code tells whether the token or the session was at fault.
    QTest::newRow("wrong token") << "token" << 403 << "TOKEN_INVALID" << "Invalid token";
    QTest::newRow("spent token") << "spent" << 403 << "TOKEN_INVALID" << "Invalid token";
    QTest::newRow("unknown file") << "file" << 403 << "TOKEN_INVALID" << "Invalid token";
    QTest::newRow("wrong session") << "session" << 403 << "SESSION_INVALID" << "Invalid session id";
    QTest::newRow("other certificate") << "certificate" << 403 << "SESSION_INVALID" << "Invalid sender certificate";
    QTest::newRow("other address") << "address" << 403 << "SESSION_INVALID" << "Invalid IP address: 127.0.0.2";
    QTest::newRow("missing token") << "missing" << 400 << "BAD_REQUEST" << "Missing parameters";
    QTest::newRow("no session") << "none" << 409 << "SESSION_INVALID" << "No session";
  }

  void refusesUploadsThatDoNotMatchTheSession() {
    QFETCH(QString, what);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    // Two files, so that the session is still open after the first is uploaded. With a single file
    // the spent token would meet a closed session and get a 409 instead of the 403 this row
    // expects.
    const std::vector<OfferedFile> files{{"f1", "a.txt", "first", {}}, {"f2", "b.txt", "second", {}}};
    QString sessionId;
    const auto tokens = startSession(files, sessionId);
    QVERIFY(!tokens.empty());

    RawResponse response;
    if (what == "token") {
      // A token that exists, but for the other file: tokens are bound to their file and not just
      // to the session.
      response = upload(sessionId, files[0], tokens.at("f2"));
    } else if (what == "spent") {
      QCOMPARE(upload(sessionId, files[0], tokens.at("f1")).status, 200);
      response = upload(sessionId, files[0], tokens.at("f1"));
    } else if (what == "file") {
      response = upload(sessionId, OfferedFile{"f9", "x", "x", {}}, tokens.at("f1"));
    } else if (what == "session") {
      // The same length as a real session id, so the refusal comes from the comparison and not
      // from the form.
      response = upload(QString(32, QLatin1Char('0')), files[0], tokens.at("f1"));
    } else if (what == "certificate") {
      // Session id and token are both right here. Knowing them is not enough, as the connection
      // has to present the certificate that made the offer.
      response = upload(sessionId, files[0], tokens.at("f1"), strangerIdentity);
    } else if (what == "address") {
      response = upload(sessionId, files[0], tokens.at("f1"), senderIdentity, QHostAddress("127.0.0.2"));
    } else if (what == "missing") {
      response = post("/darova/tarvel/upload?sessionId=" + sessionId.toUtf8() + "&fileId=f1", "first");
    } else if (what == "none") {
      controller_->closeSession();
      response = upload(sessionId, files[0], tokens.at("f1"));
    }
    QCOMPARE(response.status, status);
    QCOMPARE(codeOf(response), code);
    QCOMPARE(messageOf(response), message);
    QCOMPARE(response.header("content-type"), QByteArray("application/json"));
    // Whatever was refused wrote nothing; only the first upload of "spent" went in.
    QCOMPARE(filesBelow(inbox_), what == "spent" ? QStringList{"a.txt"} : QStringList{});
    // A refused upload must not disturb the session: the rightful sender can go on with it.
    if (what != "none") {
      QVERIFY(session());
      QCOMPARE(session()->status, SessionStatus::sending);
    }
  }

  void refusesOffersItMustNot_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("clientIdentity");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const std::vector<OfferedFile> one{{"f1", "a.txt", "a", {}}};
    QTest::newRow("not an object") << QByteArray("[1,2]") << senderIdentity << 400 << "Request body malformed";
    QTest::newRow("no pairId") << QByteArray(R"({"files":{}})") << senderIdentity << 400 << "Request body malformed";
    QTest::newRow("negative size") << offerBody({{"f1", "a.txt", "a", -1}}) << senderIdentity << 400
                                   << "Request body malformed";
    // The certificate is the right one here and the pair id wrong; in the next row it is the other
    // way round. Both get the same answer, so either mismatch makes the device unpaired.
    QTest::newRow("unknown pairing") << offerBody(one, {}, {}, "0123") << senderIdentity << 401 << "Unpaired devices";
    QTest::newRow("another device's certificate") << offerBody(one) << strangerIdentity << 401 << "Unpaired devices";
    QTest::newRow("nested far too deep") << QByteArray(R"({"pairId":"x","files":)") + QByteArray(1000000, '[')
                                         << senderIdentity << 400 << "Request body malformed";
    // Files are tested before the password.
    QTest::newRow("no files, wrong password") << offerBody({}, QString("00")) << senderIdentity << 400
                                              << "No files selected";
  }

  void refusesOffersItMustNot() {
    QFETCH(QByteArray, body);
    QFETCH(int, clientIdentity);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Set for every row, though none carries the right hash. Had the password been tested first,
    // the answer would be 423, so each expected status also shows that its check comes earlier.
    container_->settings().setPassword(QStringLiteral("secret"));
    const RawResponse response = post("/darova/tarvel/pre-upload", body, clientIdentity);
    QCOMPARE(response.status, status);
    QCOMPARE(messageOf(response), message);
    QCOMPARE(codeOf(response), QString());
    QVERIFY(!session());
  }

  // A stranger's offer costs nothing: it is refused on its head, before any of its 16 MiB.
  void refusesStrangersBeforeTheirBody() {
    std::vector<std::unique_ptr<RawHttpsClient>> strangers;
    for (int i = 0; i < 20; ++i) {
      strangers.push_back(std::make_unique<RawHttpsClient>());
      // Connected without an identity, so no paired device can be recognised. The client then
      // sends only the head and waits: a server that wanted the 16,777,216 announced bytes first
      // would not answer at all.
      QVERIFY(strangers.back()->connect(server_->port()));
      strangers.back()->send("POST /darova/tarvel/pre-upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Length: 16777216\r\n\r\n");
    }
    for (auto& stranger : strangers) {
      const auto answers = stranger->readResponses(1);
      QCOMPARE(answers.size(), std::size_t(1));
      QCOMPARE(answers.front().status, 401);
      QCOMPARE(messageOf(answers.front()), QStringLiteral("Unpaired devices"));
      // The connection is closed after the refusal, since the announced body would otherwise have
      // to be read before another request could follow on it.
      QVERIFY(stranger->waitForClosed());
    }
  }

  void boundsTheOffersBeingRead() {
    const QByteArray body = offerBody({{"f1", "a.txt", "a", {}}});
    const QByteArray head = "POST /darova/tarvel/pre-upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n";
    std::vector<std::unique_ptr<RawHttpsClient>> reading;
    // Occupies every slot with an offer whose body stops after ten bytes.
    for (int i = 0; i < ReceiveController::maxOffersBeingRead; ++i) {
      reading.push_back(std::make_unique<RawHttpsClient>());
      QVERIFY(reading.back()->connect(server_->port(), &identity(senderIdentity)));
      reading.back()->send(head + body.left(10));
      // Waiting 200 ms for an answer that must not come also turns the event loop, which lets the
      // server read the head and count this offer before the next one is sent.
      QVERIFY(reading.back()->readResponses(1, 200).empty());
    }
    const RawResponse refused = offer({{"f1", "a.txt", "a", {}}});
    QCOMPARE(refused.status, 429);
    // The first reader finishes its offer and gets its session; a slot is free again.
    reading.front()->send(body.mid(10));
    // Only the bytes after the first ten are still owed; with them the body reaches its declared
    // length and the offer can be decided.
    const auto answers = reading.front()->readResponses(1);
    QCOMPARE(answers.size(), std::size_t(1));
    QCOMPARE(answers.front().status, 200);
    reading.front().reset();
    // A 409 is the proof that a slot is free: the offer was read and then refused because of the
    // first sender's session. With all slots still taken it would have been 429 again.
    QCOMPARE(offer({{"f1", "a.txt", "a", {}}}).status, 409);
  }

  void takesOffersUpToTheCap_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("status");
    QTest::newRow("at the cap") << int(ReceiveController::maxOfferedFiles) << 200;
    QTest::newRow("beyond the cap") << int(ReceiveController::maxOfferedFiles) + 1 << 413;
  }

  void takesOffersUpToTheCap() {
    QFETCH(int, count);
    QFETCH(int, status);
    std::vector<OfferedFile> files;
    files.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) files.push_back({QString::number(i), QStringLiteral("f%1").arg(i), {}, 1});
    const RawResponse response = offer(files);
    QCOMPARE(response.status, status);
    if (status != 200) return;
    QCOMPARE(session()->files.size(), std::size_t(count));
    // The log line names the first files, then says how many more there are.
    const QStringList confirming = networkLog().filter(QStringLiteral("Confirming upload"));
    QCOMPARE(confirming.size(), 1);
    QVERIFY2(confirming[0].size() < 5000, qPrintable(QString::number(confirming[0].size())));
    static const QRegularExpression listing(QStringLiteral("^\\[TCP\\] Confirming upload from Office PC, 127\\.0\\.0\\.1 "
                                                           "of f0, f1, (.*), f(\\d+) … and (\\d+) more$"));
    const QRegularExpressionMatch parts = listing.match(confirming[0]);
    QVERIFY2(parts.hasMatch(), qPrintable(confirming[0].left(200)));
    // Names count from f0, so the last one listed stands for its number plus one. For 100 files
    // ending in "f9 … and 90 more" the sum is 9 + 1 + 90 = 100, which shows that no file is left
    // out or counted twice.
    QCOMPARE(parts.captured(2).toInt() + 1 + parts.captured(3).toInt(), count);
  }

  void logsTheOfferInBoundedText_data() {
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("logged");
    QTest::newRow("as offered") << "Office PC" << "a.txt" << "Office PC, 127.0.0.1 of a.txt";
    // The line break in the alias appears in the log as a backslash and an n, so the text stays on
    // one line. The alias is cut at 64 characters in the next row, without a mark.
    QTest::newRow("alias forging a line") << "PC\n[TCP] Received /CANCEL from 10.0.0.9" << "a.txt"
                                          << "PC\\n[TCP] Received /CANCEL from 10.0.0.9, 127.0.0.1 of a.txt";
    QTest::newRow("long alias") << QString(100, QChar('A')) << "a.txt" << QString(64, QChar('A')) + ", 127.0.0.1 of a.txt";
    // Each folder's name fits a file system's limit, the whole path need not.
    const QString folder(200, QChar('d'));
    // The two folders and the slash make 401 characters, of which 255 are kept: 200, the slash and
    // 54 more. A shortened file name ends in an ellipsis.
    QTest::newRow("long nested name") << "Office PC" << folder + "/" + folder + "/a.txt"
                                      << "Office PC, 127.0.0.1 of " + (folder + "/" + folder).left(255) + "…";
  }

  // The network log shows a peer's text as it shows every other: escaped, so that it
  // cannot forge a line, and bounded.
  void logsTheOfferInBoundedText() {
    QFETCH(QString, alias);
    QFETCH(QString, fileName);
    QFETCH(QString, logged);
    FavoriteDevice device = *container_->favorites().find(fingerprintOfIdentity(senderIdentity));
    device.alias = alias;
    // Stored again under the same fingerprint; the test relies on this replacing the entry that
    // init added.
    container_->favorites().addFavorite(device);
    QCOMPARE(offer({{"f1", fileName, "a", {}}}).status, 200);
    QCOMPARE(networkLog().filter(QStringLiteral("Confirming upload")),
             QStringList{QStringLiteral("[TCP] Confirming upload from ") + logged});
  }

  // The offer is decoded, checked and answered in slices: another peer's requests are
  // answered in between, and the session holds every offered file.
  void answersAnotherPeerWhileAHugeOfferIsChecked() {
    const int count = int(ReceiveController::maxOfferedFiles);
    std::vector<OfferedFile> files;
    files.reserve(std::size_t(count));
    // Names with folders, so that each is checked at its nested path.
    for (int i = 0; i < count; ++i) {
      files.push_back({QString::number(i), QStringLiteral("d%1/f%2").arg(i % 100).arg(i), {}, 1});
    }
    const QByteArray body = offerBody(files, std::nullopt, true);
    RawHttpsClient other;
    // Connected as the stranger: the info route asks for no pairing, so it measures nothing but
    // whether the loop is free.
    QVERIFY(other.connect(server_->port(), &identity(strangerIdentity)));
    RawHttpsClient sender;
    QVERIFY(sender.connect(server_->port(), &identity(senderIdentity)));
    // The sender shares the server's loop here; on its own machine its reading costs the
    // receiver nothing. Bounded as the server bounds its own sockets, it takes the
    // answer a slice at a time instead of megabytes in one turn.
    sender.socket().setReadBufferSize(256 * 1024);

    QElapsedTimer clock;
    clock.start();
    const qint64 sent = clock.elapsed();
    // Written a piece at a time as a sender streams it: encrypting it all at once would
    // stall this loop, which the server shares.
    const QByteArray whole = request("POST", "/darova/tarvel/pre-upload", body);
    constexpr qsizetype piece = 64 * 1024;
    qsizetype written = 0;
    // Tops the socket up to about 256 KiB waiting, counting both plain and encrypted bytes, and
    // leaves the rest for the next call. The last step may carry written beyond the end of the
    // request, which is what ends the loop.
    const auto feed = [&] {
      while (written < whole.size() &&
             sender.socket().bytesToWrite() + sender.socket().encryptedBytesToWrite() < 4 * piece) {
        sender.send(whole.mid(written, piece));
        written += piece;
      }
    };
    connect(&sender.socket(), &QSslSocket::encryptedBytesWritten, this, feed);
    // The signal comes only after bytes have gone out, so the first pieces have to be pushed by
    // hand.
    feed();
    // The test runs on the server's own event loop: a timer shows how long it stood.
    // On a busy machine the wall-clock stall counts other programs' turns as well; the
    // loop's own CPU time between two ticks is what this program spent holding it.
    qint64 lastTick = clock.elapsed();
    qint64 lastTickCpu = threadCpuMs();
    qint64 longestStall = 0;
    qint64 longestStallCpu = 0;
    QTimer ticker;
    // With a timer of 1 ms, a long gap between two ticks means that something held the loop for
    // that long. The longest gap is kept both in real time and in CPU time of this thread.
    connect(&ticker, &QTimer::timeout, this, [&] {
      longestStall = std::max(longestStall, clock.elapsed() - lastTick);
      longestStallCpu = std::max(longestStallCpu, threadCpuMs() - lastTickCpu);
      lastTick = clock.elapsed();
      lastTickCpu = threadCpuMs();
    });
    ticker.start(1ms);
    std::vector<RawResponse> answer;
    int infoAnswers = 0;
    qint64 slowestInfo = 0;
    // One info request per round. Reading its answer turns the loop, and that is also what moves
    // the large offer forward. The 60 seconds bound the test if the offer is never answered.
    while (answer.empty() && clock.elapsed() - sent < 60000) {
      const qint64 asked = clock.elapsed();
      other.send(request("GET", "/darova/tarvel/info"));
      const auto info = other.readResponses(1, 10000);
      QCOMPARE(info.size(), std::size_t(1));
      QCOMPARE(info.front().status, 200);
      slowestInfo = std::max(slowestInfo, clock.elapsed() - asked);
      // A timeout of 0 takes what has arrived without waiting, so the next info request is not
      // held back. Info answers are counted only while the offer is still open.
      answer = sender.readResponses(1, 0);
      if (answer.empty()) ++infoAnswers;
    }
    const qint64 answered = clock.elapsed() - sent;
    ticker.stop();
    // The times are reported but not checked, because they depend on the machine. The firm demand
    // is the last line of this test: at least one info request was answered before the offer was.
    qInfo("offer of %d files answered after %lld ms; longest stall of the loop %lld ms (%lld ms of its CPU "
          "time); %d info answers meanwhile, the slowest after %lld ms; machine load %s",
          count, answered, longestStall, longestStallCpu, infoAnswers, slowestInfo, qPrintable(loadAverage()));
    QCOMPARE(answer.size(), std::size_t(1));
    QCOMPARE(answer.front().status, 200);
    // Read as the sender reads it.
    QCOMPARE(fromJson<PreUploadResponseDto>(answer.front().body).files.size(), std::size_t(count));
    QCOMPARE(session()->files.size(), std::size_t(count));
    QVERIFY(infoAnswers > 0);
  }

  // Tokens are drawn from the secure generator many at a time: each is still a version-4
  // UUID of its own, and every id comes back as offered, however it must be escaped.
  void givesEveryFileAVersion4TokenOfItsOwn() {
    std::vector<OfferedFile> files;
    for (int i = 0; i < 600; ++i) files.push_back({QString::number(i), QStringLiteral("f%1").arg(i), {}, 1});
    // Ids that JSON has to escape, and one with letters beyond ASCII. They are the keys of the
    // answer, so a wrong escape would lose the token of that file.
    for (const QString& id : {QStringLiteral("quote\"and\\slash"), QStringLiteral("tab\tline\n"),
                              QString::fromUtf8("Фото\x7f"), QStringLiteral("/")}) {
      files.push_back({id, QStringLiteral("g%1").arg(files.size()), {}, 1});
    }
    QString sessionId;
    const auto tokens = startSession(files, sessionId);
    // A UUID without its dashes: 12 + 1 + 3 + 1 + 15 = 32 hexadecimal digits. The 13th is the
    // version, which is 4, and the 17th holds the variant and can only be 8, 9, a or b.
    static const QRegularExpression uuid4(QStringLiteral("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$"));
    QVERIFY2(uuid4.match(sessionId).hasMatch(), qPrintable(sessionId));
    QCOMPARE(tokens.size(), files.size());
    // Begins with the session id, so the final count of files plus one also shows that no token
    // equals it.
    std::set<QString> distinct{sessionId};
    for (const OfferedFile& file : files) {
      QVERIFY2(tokens.count(file.id) == 1, qPrintable(file.id));
      const QString& token = tokens.at(file.id);
      QVERIFY2(uuid4.match(token).hasMatch(), qPrintable(token));
      QCOMPARE(session()->files.at(file.id).token, std::optional(token));
      distinct.insert(token);
    }
    QCOMPARE(distinct.size(), files.size() + 1);
  }

  // Two offers checked at the same time: the first to be ready gets the session, the
  // other is refused as for any offer while a session exists.
  void startsOneSessionForOffersCheckedAtOnce() {
    std::vector<OfferedFile> many;
    for (int i = 0; i < 30000; ++i) many.push_back({QString::number(i), QStringLiteral("f%1").arg(i), {}, 1});
    RawHttpsClient large;
    QVERIFY(large.connect(server_->port(), &identity(senderIdentity)));
    large.send(request("POST", "/darova/tarvel/pre-upload", offerBody(many)));
    // Waiting for the small offer's answer turns the loop, so the large one is received and
    // checked in the same time.
    const RawResponse small = offer({{"s1", "small.txt", "s", {}}});
    const auto answers = large.readResponses(1, 30000);
    QCOMPARE(answers.size(), std::size_t(1));
    // Which offer is ready first is not fixed, so the two statuses are compared without their
    // order. The checks after this follow whichever one was accepted.
    const std::multiset<int> statuses{small.status, answers.front().status};
    QCOMPARE(statuses, (std::multiset<int>{200, 409}));
    const RawResponse& accepted = small.status == 200 ? small : answers.front();
    QCOMPARE(session()->sessionId, QString::fromStdString(jsonOf(accepted)["sessionId"].get<std::string>()));
    // The number of files shows that the refused offer left nothing in the session.
    QCOMPARE(session()->files.size(), small.status == 200 ? std::size_t(1) : many.size());
  }

  void refusesPairedDevicesThatMayNotUpload_data() {
    QTest::addColumn<bool>("paired");
    QTest::addColumn<bool>("allowUpload");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // The device may upload but its pairing is incomplete, so it is answered like a stranger. The
    // 403 of the next row is reserved for a device that is fully paired.
    QTest::newRow("pairing not completed") << false << true << 401 << "Unpaired devices";
    QTest::newRow("uploads not allowed") << true << false << 403 << "No permission to upload";
  }

  void refusesPairedDevicesThatMayNotUpload() {
    QFETCH(bool, paired);
    QFETCH(bool, allowUpload);
    QFETCH(int, status);
    QFETCH(QString, message);
    FavoriteDevice device = *container_->favorites().find(fingerprintOfIdentity(senderIdentity));
    if (!paired) device.pairId.reset();
    device.allowUpload = allowUpload;
    container_->favorites().addFavorite(device);
    const RawResponse response = offer({{"f1", "a.txt", "a", {}}});
    QCOMPARE(response.status, status);
    QCOMPARE(messageOf(response), message);
  }

  void refusesOffersWhileHiddenOrTooOften() {
    discoverable_ = false;
    // This offer has no files and would otherwise get a 400. The 404 shows that being hidden is
    // decided before the content is looked at.
    const RawResponse hidden = offer({});
    QCOMPARE(hidden.status, 404);
    QCOMPARE(messageOf(hidden), QStringLiteral("Not available"));
    discoverable_ = true;
    // A hidden device took no token; 20 offers pass the limiter (and are refused for
    // having no files), the 21st is not let through.
    for (int i = 0; i < ReceiveController::preUploadRequestsPerWindow; ++i) QCOMPARE(offer({}).status, 400);
    const RawResponse limited = offer({});
    QCOMPARE(limited.status, 429);
    QCOMPARE(messageOf(limited), QStringLiteral("Too many requests"));
  }

  void refusesASecondSession() {
    QString sessionId;
    QVERIFY(!startSession({{"f1", "a.txt", "a", {}}}, sessionId).empty());
    // The stranger gets a 401 even now, since pairing is checked before the session. Only a paired
    // device learns that another session is blocking it.
    for (int clientIdentity : {senderIdentity, strangerIdentity}) {
      const RawResponse response = offer({{"f2", "b.txt", "b", {}}}, std::nullopt, std::nullopt, clientIdentity);
      QCOMPARE(response.status, clientIdentity == senderIdentity ? 409 : 401);
    }
    QCOMPARE(messageOf(offer({{"f2", "b.txt", "b", {}}})), QStringLiteral("Blocked by another session"));
    QCOMPARE(session()->sessionId, sessionId);
  }

  void asksForThePasswordOrPin_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("password") << "correct horse" << "Password required";
    // A password of digits only is called a PIN in the refusal.
    QTest::newRow("pin") << "4711" << "PIN required";
  }

  void asksForThePasswordOrPin() {
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    container_->settings().setPassword(password);
    const std::vector<OfferedFile> files{{"f1", "a.txt", "a", {}}};
    // No hash, a wrong one, and the right one in capitals: the comparison is exact, so the hash
    // has to come in lower case.
    for (const std::optional<QString>& hash : {std::optional<QString>(), std::optional<QString>(sha1Hex("wrong")),
                                               std::optional<QString>(sha1Hex(password.toUtf8()).toUpper())}) {
      const RawResponse response = offer(files, hash);
      QCOMPARE(response.status, 423);
      QCOMPARE(messageOf(response), refusal);
    }
    QVERIFY(!session());
    QCOMPARE(offer(files, sha1Hex(password.toUtf8())).status, 200);
    QVERIFY(session());
  }

  void asksBeforeOverwritingAndFollowsTheAnswer_data() {
    QTest::addColumn<std::optional<bool>>("answer");
    QTest::addColumn<bool>("allowOverwrite");
    // keptContent is what a.txt holds afterwards, and newFile is where the new content is found.
    // When the file is replaced both point to a.txt; otherwise the new file takes the name
    // a-2.txt.
    QTest::addColumn<QByteArray>("keptContent");
    QTest::addColumn<QString>("newFile");
    QTest::newRow("replace") << std::optional<bool>(true) << true << QByteArray("new") << "a.txt";
    QTest::newRow("keep") << std::optional<bool>(false) << true << QByteArray("old") << "a-2.txt";
    // A device that may not overwrite is never asked, and never overwrites.
    QTest::newRow("not allowed") << std::optional<bool>() << false << QByteArray("old") << "a-2.txt";
    QTest::newRow("not allowed though asked to") << std::optional<bool>(true) << false << QByteArray("old")
                                                 << "a-2.txt";
  }

  void asksBeforeOverwritingAndFollowsTheAnswer() {
    QFETCH(std::optional<bool>, answer);
    QFETCH(bool, allowOverwrite);
    QFETCH(QByteArray, keptContent);
    QFETCH(QString, newFile);
    container_->favorites().removeFavorite(fingerprintOfIdentity(senderIdentity));
    addSender(41284, true, allowOverwrite);
    writeInboxFile("a.txt", "old");
    writeInboxFile("sub/b.txt", "old");
    QDir().mkpath(inbox_ + "/c.txt");  // a folder is no conflict
    // The first name climbs out of the inbox with a backslash and is reduced to a.txt, which
    // already exists. The conflict is found for the name the file would land under, not for the
    // one offered.
    const std::vector<OfferedFile> files{{"f1", "..\\a.txt", "new", {}},
                                         {"f2", "sub/b.txt", "new b", {}},
                                         {"f3", "c.txt", "new c", {}}};
    if (allowOverwrite) {
      const RawResponse question = offer(files);
      // Offered without an overwrite answer, the files lead to a 428 that lists the conflicts, one
      // on each line. No session starts, so the same files can be offered again with the answer.
      QCOMPARE(question.status, 428);
      QCOMPARE(messageOf(question), QStringLiteral("a.txt\nsub/b.txt"));
      QVERIFY(!session());
    }
    QString sessionId;
    const auto tokens = startSession(files, sessionId, answer);
    QCOMPARE(tokens.size(), std::size_t(3));
    for (const OfferedFile& file : files) QCOMPARE(upload(sessionId, file, tokens.at(file.id)).status, 200);
    QCOMPARE(readFile(inbox_ + "/a.txt"), keptContent);
    QCOMPARE(readFile(inbox_ + "/" + newFile), QByteArray("new"));
    // The folder named c.txt was not asked about, but its name is still taken, so the file moves
    // to the next number whatever the answer was.
    QCOMPARE(readFile(inbox_ + "/c-2.txt"), QByteArray("new c"));
    // Replacing leaves no backup or temporary file behind.
    QCOMPARE(filesBelow(inbox_).size(), keptContent == "new" ? 3 : 5);
  }

  void twoFilesOfOneNameGetTwoNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("second");
    QTest::newRow("short") << "a.txt" << "a-2.txt";
    // The number leaves no room for the whole extension: it is cut, not the upload refused.
    const QString x253(253, QLatin1Char('x'));
    // "a." and 253 characters fill the 255 bytes a Linux file name may have. "a-2." takes four,
    // which leaves 251 for the extension.
    QTest::newRow("extension of 253 bytes") << "a." + x253 << "a-2." + x253.left(251);
  }

  void twoFilesOfOneNameGetTwoNames() {
    QFETCH(QString, name);
    QFETCH(QString, second);
    const std::vector<OfferedFile> files{{"f1", name, "one", {}}, {"f2", name, "two", {}}};
    QString sessionId;
    // Two equal names within one offer raise no question about overwriting, as neither file exists
    // yet. The second one gets its number when it is uploaded and finds the first in place.
    const auto tokens = startSession(files, sessionId);
    QCOMPARE(upload(sessionId, files[0], tokens.at("f1")).status, 200);
    QCOMPARE(upload(sessionId, files[1], tokens.at("f2")).status, 200);
    QCOMPARE(readFile(inbox_ + "/" + name), QByteArray("one"));
    QCOMPARE(readFile(inbox_ + "/" + second), QByteArray("two"));
  }

  void refusesBodiesOfAnotherSize_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QString>("message");
    const QByteArray offered(4096, 'o');
    // The first two rows send a Content-Length that contradicts the offer. The streamed ones
    // announce no length, so the mismatch appears only while the body is read or when it ends.
    QTest::newRow("declared shorter") << offered.left(4000) << false << "Size mismatch: expected 4096, got 4000";
    QTest::newRow("declared longer") << offered + "++" << false << "Size mismatch: expected 4096, got 4098";
    QTest::newRow("streamed shorter") << offered.left(100) << true << "Size mismatch: expected 4096, got 100";
    // The stream stops at the first chunk beyond the offer.
    QTest::newRow("streamed longer") << offered + QByteArray(5000, '+') << true << "";
  }

  void refusesBodiesOfAnotherSize() {
    QFETCH(QByteArray, sent);
    QFETCH(bool, chunked);
    QFETCH(QString, message);
    const OfferedFile file{"f1", "a.bin", QByteArray(4096, 'o'), {}};
    QString sessionId;
    const auto tokens = startSession({file}, sessionId);
    RawResponse response;
    if (chunked) {
      RawHttpsClient client;
      QVERIFY(client.connect(server_->port(), &identity(senderIdentity)));
      client.send(chunkedUploadHead(uploadTarget(sessionId, "f1", tokens.at("f1"))) + chunk(sent) + "0\r\n\r\n");
      const auto responses = client.readResponses(1, 10000);
      QCOMPARE(responses.size(), std::size_t(1));
      response = responses[0];
    } else {
      response = post(uploadTarget(sessionId, "f1", tokens.at("f1")), sent);
    }
    QCOMPARE(response.status, 500);
    QCOMPARE(codeOf(response), QStringLiteral("SIZE_MISMATCH"));
    if (message.isEmpty()) {
      // Stopped at the first piece beyond the offer, wherever the connection cut the body.
      const auto match = QRegularExpression("^Size mismatch: expected 4096, got (\\d+)$").match(messageOf(response));
      QVERIFY2(match.hasMatch(), qPrintable(messageOf(response)));
      // At least one byte too many, and at most the whole body of 4096 + 5000 = 9096 bytes.
      QVERIFY(match.captured(1).toInt() > 4096 && match.captured(1).toInt() <= 9096);
      // Taken over from the answer, so that the check of the log below can look for the exact text
      // in every row.
      message = messageOf(response);
    } else {
      QCOMPARE(messageOf(response), message);
    }
    QCOMPARE(filesBelow(inbox_), QStringList{});
    // The only file failed, so the session completed and reported.
    QVERIFY(!session());
    QCOMPARE(statsLines().size(), 1);
    QVERIFY(statsLines()[0].startsWith("[STATS] receive finished-with-errors with Office PC: 0 B/4.0 KiB transferred, "
                                       "0 ok, 1 failed, 0 skipped"));
    QVERIFY(networkLog().contains("[TCP] Failed to save file a.bin: " + message));
  }

  void aFileWhoseNameCannotBeChosenFailsAtOnce() {
    // A plain file occupies the name of the folder that the upload needs, so photos/a.jpg cannot
    // be created under any number.
    writeInboxFile("photos", "a file where a folder is needed");
    const std::vector<OfferedFile> files{{"f1", "photos/a.jpg", "jpeg", {}}};
    QString sessionId;
    const auto tokens = startSession(files, sessionId);
    const RawResponse response = upload(sessionId, files[0], tokens.at("f1"));
    QCOMPARE(response.status, 500);
    QCOMPARE(codeOf(response), QStringLiteral("WRITE_FAILED"));
    QVERIFY2(messageOf(response).contains("Not a directory"), qPrintable(messageOf(response)));
    // The sender learns which of its files failed, not where this machine keeps them.
    QVERIFY2(!messageOf(response).contains(inbox_), qPrintable(messageOf(response)));
    QVERIFY2(messageOf(response).contains("photos/a.jpg"), qPrintable(messageOf(response)));
    // A failed file counts as done. As it was the only one, the session ends with a statistics
    // line and does not wait for another attempt.
    QVERIFY(!session());
    QCOMPARE(statsLines().size(), 1);
    QVERIFY(statsLines()[0].contains("0 ok, 1 failed"));
  }

  void landsHostileNamesInsideTheInbox_data() {
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("landed");
    QTest::newRow("traversal") << "../../../escaped.txt" << "escaped.txt";
    // The leading slash becomes a folder named "_", which turns an absolute path into one below
    // the inbox.
    QTest::newRow("absolute") << "/tmp/absolute.txt" << "_/tmp/absolute.txt";
    QTest::newRow("windows traversal") << "..\\..\\win.txt" << "win.txt";
    QTest::newRow("windows drive") << "C:\\Windows\\system.ini" << "C_/Windows/system.ini";
    QTest::newRow("device name") << "NUL.txt" << "_NUL.txt";
    // 296 + 4 characters are reduced to 251 + 4 = 255, the longest name Linux allows. The cut is
    // made before the extension, so the file keeps its type.
    QTest::newRow("300-byte name") << QString(296, QLatin1Char('x')) + ".txt" << QString(251, QLatin1Char('x')) + ".txt";
    // Carriage return, line feed and escape are replaced one by one, which gives two underscores
    // after "bad" and one after "name".
    QTest::newRow("control characters") << QString::fromUtf8("bad\r\nname\x1b[31m.txt") << "bad__name_[31m.txt";
    // Nothing of this name is left once the dots are dropped, so a fixed name takes its place.
    QTest::newRow("dots only") << "../.." << "file";
  }

  void landsHostileNamesInsideTheInbox() {
    QFETCH(QString, offered);
    QFETCH(QString, landed);
    const OfferedFile file{"f1", offered, "content", {}};
    QString sessionId;
    const auto tokens = startSession({file}, sessionId);
    QCOMPARE(upload(sessionId, file, tokens.at("f1")).status, 200);
    QCOMPARE(filesBelow(inbox_), QStringList{landed});
    QCOMPARE(readFile(inbox_ + "/" + landed), QByteArray("content"));
    // Nothing beside the inbox: the support folder holds only the store and the inbox.
    QCOMPARE(filesBelow(dir_->path()), (QStringList{"Inbox/" + landed, "preferences.json"}));
  }

  void cancelFromTheSender() {
    const std::vector<OfferedFile> files{{"f1", "a.txt", "a", {}}, {"f2", "b.txt", "b", {}}};
    QString sessionId;
    const auto tokens = startSession(files, sessionId);
    QCOMPARE(upload(sessionId, files[0], tokens.at("f1")).status, 200);

    const QByteArray cancel = "/darova/tarvel/cancel?sessionId=";
    // A wrong session id, none at all, and the right one from another certificate. All three get
    // the same answer, so it does not reveal which part was wrong, and the session goes on.
    for (const auto& [target, clientIdentity] :
         {std::pair{cancel + "0000", senderIdentity}, std::pair{QByteArray("/darova/tarvel/cancel"), senderIdentity},
          std::pair{cancel + sessionId.toUtf8(), strangerIdentity}}) {
      const RawResponse refused = post(target, {}, clientIdentity);
      QCOMPARE(refused.status, 403);
      QCOMPARE(messageOf(refused), QStringLiteral("No permission"));
      QCOMPARE(codeOf(refused), QStringLiteral("SESSION_INVALID"));
      QVERIFY(session());
    }

    const RawResponse accepted = post(cancel + sessionId.toUtf8(), {});
    QCOMPARE(accepted.status, 200);
    QCOMPARE(accepted.body, QByteArray("{}"));
    QVERIFY(!session());
    QCOMPARE(statsLines().size(), 1);
    // The one-byte file that arrived counts as ok. The second was never sent and counts neither as
    // failed nor as skipped.
    QVERIFY(statsLines()[0].startsWith(
        "[STATS] receive canceled-by-sender with Office PC: 1 B/2 B transferred, 1 ok, 0 failed, 0 skipped, "));
    QTRY_COMPARE(prompts_.notices.size(), std::size_t(2));
    QCOMPARE(prompts_.notices[1], UserText::fromKey("senderUploadCanceled", {{"name", "Office PC"}}));

    const RawResponse late = upload(sessionId, files[1], tokens.at("f2"));
    QCOMPARE(late.status, 409);
    QCOMPARE(messageOf(late), QStringLiteral("No session"));
    // With no session left, a cancel concerns nothing here.
    const RawResponse nothing = post(cancel + sessionId.toUtf8(), {});
    QCOMPARE(nothing.status, 403);
    // The earlier refusals carried a code because a session was open; without one there is only
    // the status.
    QCOMPARE(codeOf(nothing), QString());
  }

  void cancelFromTheReceiverTellsTheSenderAndStopsAStreamingUpload() {
    auto senderRouter = std::make_shared<ApiRouter>();
    senderRouter->add("POST", "/darova/tarvel/cancel", [this](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
      senderCancels_ << request.queryValue("sessionId").value_or("-");
      co_return jsonResponse(200);
    });
    senderServer_ = startLoopbackServer(senderRouter, identity(senderIdentity));
    container_->favorites().removeFavorite(fingerprintOfIdentity(senderIdentity));
    // The favorite is stored anew with the port of the server just started, because that is where
    // the receiver sends its cancel request.
    addSender(senderServer_->port());

    const OfferedFile file{"f1", "long.bin", QByteArray(1024 * 1024, 'l'), {}};
    QString sessionId;
    const auto tokens = startSession({file}, sessionId);
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port(), &identity(senderIdentity)));
    // 1000 bytes of a whole MiB, with no closing chunk: the upload stays open until the test sends
    // more.
    client.send(chunkedUploadHead(uploadTarget(sessionId, "f1", tokens.at("f1"))) + chunk(file.content.left(1000)));
    // The cancel has to meet an upload in progress, so the test waits until the receiver has begun
    // to take the file.
    QTRY_VERIFY(session() && session()->files.find("f1")->status == FileStatus::sending);

    controller_->cancelByReceiver();
    // The session is gone at once, without waiting for the sender. Its server runs on the same
    // loop and gets the request only while the next line waits.
    QVERIFY(!session());
    QTRY_COMPARE(senderCancels_, QStringList{sessionId});
    QCOMPARE(statsLines().size(), 1);
    QVERIFY(statsLines()[0].startsWith("[STATS] receive canceled-by-receiver with Office PC: "));

    // The running upload stops at its next block, and its temporary file goes.
    client.send(chunk(file.content.mid(1000)) + "0\r\n\r\n");
    const auto responses = client.readResponses(1, 10000);
    QCOMPARE(responses.size(), std::size_t(1));
    QCOMPARE(responses[0].status, 500);
    QCOMPARE(codeOf(responses[0]), QStringLiteral("SESSION_INVALID"));
    QCOMPARE(messageOf(responses[0]), QStringLiteral("Upload canceled"));
    QCOMPARE(filesBelow(inbox_), QStringList{});

    controller_->cancelByReceiver();  // nothing left: nothing is sent
    // A request sent by mistake would need a moment to arrive, so counting at once would prove
    // nothing.
    QTest::qWait(100);
    QCOMPARE(senderCancels_.size(), 1);
  }

  void endsASessionWithoutActivity() {
    QString sessionId;
    QVERIFY(!startSession({{"f1", "a.txt", "a", {}}}, sessionId).empty());
    QVERIFY(controller_->isWatchdogRunning());

    // The session survives 119 seconds of inactivity and ends after 121, so the limit lies between
    // the two.
    now_ += 119s;
    QTest::qWait(100);  // several ticks
    QVERIFY(session());

    now_ += 2s;
    QTRY_VERIFY(!session());
    QVERIFY(networkLog().contains("[TCP] Receive session " + sessionId + " timed out after inactivity"));
    QVERIFY(statsLines().isEmpty());
    // The watchdog stops once there is no session left to watch.
    QTRY_VERIFY(!controller_->isWatchdogRunning());
    QTest::qWait(50);
    QCOMPARE(prompts_.notices.size(), std::size_t(1));  // only the start was shown
  }

  void aHistoryThatCannotBeWrittenAtTheEndIsLoggedAndKept() {
    // The inbox lies below the store's folder, so it has to be created before that folder becomes
    // read-only.
    QVERIFY(QDir().mkpath(inbox_));
    const std::vector<OfferedFile> files{{"f1", "a.txt", "first", {}}};
    QString sessionId;
    const auto tokens = startSession(files, sessionId);
    QCOMPARE(tokens.size(), files.size());
    // The store's folder, not the inbox below it.
    const ReadOnlyFolder storeFolder(dir_->path());
    // The file itself arrived, so the sender gets its 200; a failure to write the history is the
    // receiver's own concern.
    QCOMPARE(upload(sessionId, files[0], tokens.at("f1")).status, 200);
    QCOMPARE(readFile(inbox_ + "/a.txt"), files[0].content);
    QTRY_VERIFY(!networkLog().filter(QStringLiteral("[TCP] Could not flush receive history: ")).isEmpty());
    // Still dirty and still in memory: the entry is not given up because one write failed.
    QVERIFY(container_->get<ReceiveHistoryNotifier>().isDirty());
    QCOMPARE(container_->get<ReceiveHistoryNotifier>().state().size(), std::size_t(1));
  }

  void stoppingTheServerClosesTheSessionAndWritesTheHistory() {
    FakeDiscovery discovery;
    FakeWindow window;
    ServerService service(ServerServiceDependencies{
        .settings = container_->settings(),
        .identity = identity(receiverIdentity),
        .discovery = discovery,
        .presence = PresenceRoutesDependencies{.favorites = container_->favorites(),
                                               .networkLog = container_->networkLog(),
                                               .discovery = discovery,
                                               .window = window,
                                               .deviceInfo = DeviceInfo{},
                                               .singleInstanceToken = singleInstanceToken},
    });
    service.setAdditionalRoutes([this](ApiRouter& router, const RouteBinding&) { controller_->registerRoutes(router); });
    // Ties the controller to the service, so that stopping the service also ends the session and
    // writes the history.
    controller_->attachTo(service);
    // The server from init is taken down first, which leaves the service's own as the only one
    // that leads to the controller.
    server_.reset();
    const auto running = runTask(service.startServer(QStringLiteral("Receiver"), freePort()));
    QVERIFY(running);

    const std::vector<OfferedFile> files{{"f1", "a.txt", "first", {}}, {"f2", "b.txt", "second", {}}};
    RawHttpsClient client;
    QVERIFY(client.connect(quint16(running->port), &identity(senderIdentity)));
    client.send(request("POST", "/darova/tarvel/pre-upload", offerBody(files)));
    const auto offered = client.readResponses();
    QCOMPARE(offered.size(), std::size_t(1));
    const Json answer = jsonOf(offered[0]);
    const QString sessionId = QString::fromStdString(answer["sessionId"].get<std::string>());
    const QString token = QString::fromStdString(answer["files"]["f1"].get<std::string>());
    client.send(request("POST", uploadTarget(sessionId, "f1", token), files[0].content));
    const auto uploaded = client.readResponses();
    QCOMPARE(uploaded.size(), std::size_t(1));
    QCOMPARE(uploaded[0].status, 200);
    // The history waits before it writes. At this point the entry exists in memory only, and that
    // makes the check after the stop meaningful.
    QVERIFY(container_->get<ReceiveHistoryNotifier>().isDirty());

    // Stopped well within the history's second: the entry is on disk all the same.
    runTask(service.stopServer());
    // The second file was still outstanding, so the session was ended by the stop and not by its
    // last upload.
    QVERIFY(!session());
    QVERIFY(!controller_->isWatchdogRunning());
    QCOMPARE(persistence_->readRecordList<HistoryEntry>(prefkeys::files).size(), std::size_t(1));
    QVERIFY(statsLines().isEmpty());
  }

  void aFullDiskAnswersDiskFullAndLeavesNoFile() {
    // A small file system of its own for the inbox, in a mount namespace of this
    // process's own, so nothing outside the test sees it.
    QDir().mkpath(inbox_);
    // The order matters: the process first gets its own mount namespace, then every mount in it is
    // made private so that nothing spreads back, and only then is the small file system mounted.
    // The first step that fails ends the chain, and errno tells why.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", QFile::encodeName(inbox_).constData(), "tmpfs", 0, "size=1m") != 0) {
      QFAIL(qPrintable(QStringLiteral("cannot mount a small file system for the inbox (%1); run the tests as root "
                                      "in their own namespaces (tools/test)")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    }
    // Set only after the mount has succeeded, so cleanup does not try to unmount a plain folder.
    mountedInbox_ = inbox_;
    // 3 MiB for a file system of 1 MiB. The offer is still accepted, and the lack of space shows
    // while the file is written.
    const OfferedFile file{"f1", "too-big.bin", randomBytes(3 * 1024 * 1024), {}};
    QString sessionId;
    const auto tokens = startSession({file}, sessionId);
    const RawResponse response = upload(sessionId, file, tokens.at("f1"));
    QCOMPARE(response.status, 500);
    QCOMPARE(codeOf(response), QStringLiteral("DISK_FULL"));
    QVERIFY2(messageOf(response).contains("No space left on device, errno = 28"), qPrintable(messageOf(response)));
    QVERIFY2(!messageOf(response).contains(inbox_), qPrintable(messageOf(response)));
    QVERIFY2(messageOf(response).contains("too-big.bin"), qPrintable(messageOf(response)));
    QCOMPARE(filesBelow(inbox_), QStringList{});
    QVERIFY(!session());
    // value(0) gives an empty string when there is no line, so a missing one fails this check
    // instead of reading beyond the list.
    QVERIFY(statsLines().value(0).contains("0 ok, 1 failed"));
  }
};

// Runs without a display but with the event loop that sockets and timers need.
QTEST_GUILESS_MAIN(ReceiveControllerTest)
#include "tst_receive_controller.moc"
