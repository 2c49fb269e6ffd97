/*
 * Pins the JSON that transfer peers exchange, both the exact text written and what is accepted
 * when reading. Records are built in code, written and compared with literal JSON, or read from
 * literal JSON and compared by value; several are taken through both directions. Failures are
 * checked through `codecErrorOf`, which turns a decoding exception into its text. Because the
 * literals fix key order, null handling and error wording, a change to a codec that peers would
 * notice shows up here.
 */
#include "transfer/server/json_response.h"
#include "transfer/wire/notify_dto.h"
#include "transfer/wire/pair_dto.h"
#include "transfer/wire/pre_upload_request_dto.h"
#include "transfer/wire/pre_upload_response_dto.h"

#include <QTest>

using namespace pelmora;

namespace {

// Derives the type from the name, as in "report.pdf", and leaves the optional fields unset, so
// tests add just those they are about.
FileDto file(const QString& id, const QString& name, qint64 size) {
  FileDto dto;
  dto.id = id;
  dto.fileName = name;
  dto.size = size;
  dto.fileType = fileTypeOf(name);
  return dto;
}

// An empty result means that decoding succeeded. Exceptions other than `CodecError` pass through
// and fail the test.
QString codecErrorOf(const std::function<void()>& decode) {
  try {
    decode();
  } catch (const CodecError& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

}  // namespace

class ApiWireRecordsTest : public QObject {
  Q_OBJECT

 private slots:
  void offerIsWrittenAsPeersExpectIt() {
    PreUploadRequestDto offer;
    offer.pairId = QStringLiteral("p1");
    offer.files.insert(QStringLiteral("f1"), file(QStringLiteral("f1"), QStringLiteral("report.pdf"), 52311));
    // Unset answers are written as null rather than left out. The key `passswordHash` has three s
    // on the wire, unlike the field name, and must stay so for peers to read it.
    QCOMPARE(toJson(offer),
             QStringLiteral(R"({"pairId":"p1","files":{"f1":{"id":"f1","fileName":"report.pdf","size":52311,)"
                            R"("fileType":"application/pdf"}},"passswordHash":null,"overwriteFiles":null})"));
    QCOMPARE(fromJson<PreUploadRequestDto>(toJson(offer)), offer);
  }

  void offerKeepsTheSendersOrder() {
    PreUploadRequestDto offer;
    offer.pairId = QStringLiteral("p");
    // "zz" goes in before "aa", so a container that sorts its keys would swap the two and fail the
    // checks below.
    offer.files.insert(QStringLiteral("zz"), file(QStringLiteral("zz"), QStringLiteral("b.txt"), 1));
    offer.files.insert(QStringLiteral("aa"), file(QStringLiteral("aa"), QStringLiteral("a.txt"), 2));
    const auto read = fromJson<PreUploadRequestDto>(toJson(offer));
    QCOMPARE(read.files.entries().front().first, QStringLiteral("zz"));
    QCOMPARE(read.files.entries().back().first, QStringLiteral("aa"));
  }

  void fileTypeTravelsAsMimeTypeAndReadsBackByItsRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<FileType>("readBack");
    // Writing and reading are not symmetric: an mp3 is written as audio/mpeg, but no audio type is
    // recognised on reading, so it comes back as `other`.
    QTest::newRow("mp3") << "song.mp3" << "audio/mpeg" << FileType::other;
    // The extension is matched without regard to case when the type is derived from a name.
    QTest::newRow("jpg") << "photo.JPG" << "image/jpeg" << FileType::image;
    QTest::newRow("no extension") << "README" << "application/octet-stream" << FileType::other;
    QTest::newRow("unknown extension") << "data.qqq" << "application/octet-stream" << FileType::other;
    QTest::newRow("pdf") << "a.pdf" << "application/pdf" << FileType::pdf;
    QTest::newRow("apk") << "app.apk" << "application/vnd.android.package-archive" << FileType::apk;
    QTest::newRow("text") << "notes.txt" << "text/plain" << FileType::text;
    QTest::newRow("video") << "clip.mp4" << "video/mp4" << FileType::video;
  }

  void fileTypeTravelsAsMimeTypeAndReadsBackByItsRules() {
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QFETCH(FileType, readBack);
    const Json written = fileDtoToJson(file(QStringLiteral("id"), name, 3));
    // Checks the written text on its own first, because a round trip alone would not notice a
    // wrong MIME type that is read back consistently.
    QCOMPARE(QString::fromStdString(written["fileType"].get<std::string>()), mime);
    QCOMPARE(fileDtoFromJson(written).fileType, readBack);
  }

  void fileTypeValuesAreReadExactly_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<FileType>("type");
    // A bare type name is accepted beside MIME types. Both are compared with exact case, so
    // "Image" and "application/PDF" fall back to `other` instead of failing.
    QTest::newRow("name") << "video" << FileType::video;
    QTest::newRow("capitalised name") << "Image" << FileType::other;
    QTest::newRow("pdf") << "application/pdf" << FileType::pdf;
    QTest::newRow("pdf in capitals") << "application/PDF" << FileType::other;
    QTest::newRow("audio") << "audio/ogg" << FileType::other;
    QTest::newRow("image") << "image/png" << FileType::image;
  }

  void fileTypeValuesAreReadExactly() {
    QFETCH(QString, value);
    QFETCH(FileType, type);
    QCOMPARE(fileTypeOfWireValue(value), type);
  }

  void fileWithoutOptionalValuesHasFourKeys() {
    const Json written = fileDtoToJson(file(QStringLiteral("id"), QStringLiteral("a.bin"), 9));
    // Unlike the answers of an offer, unset preview, timestamp and alias are omitted instead of
    // written as null.
    QCOMPARE(QString::fromStdString(written.dump()),
             QStringLiteral(R"({"id":"id","fileName":"a.bin","size":9,"fileType":"application/octet-stream"})"));
    FileDto full = file(QStringLiteral("id"), QStringLiteral("a.txt"), 9);
    full.preview = QStringLiteral("hello");
    // Too large for 32 bits, so it also shows that timestamps keep their full width.
    full.timestamp = 1700000000000;
    full.alias = QStringLiteral("Me");
    QCOMPARE(QString::fromStdString(fileDtoToJson(full).dump()),
             QStringLiteral(R"({"id":"id","fileName":"a.txt","size":9,"fileType":"text/plain","preview":"hello",)"
                            R"("timestamp":1700000000000,"alias":"Me"})"));
  }

  void fileConvertsNothing_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("size as text") << QByteArray(R"({"id":"a","fileName":"x","size":"1024","fileType":"other"})");
    // A real number is refused even when its value is whole: 1024.0 is not taken as 1024.
    QTest::newRow("size as real") << QByteArray(R"({"id":"a","fileName":"x","size":1024.0,"fileType":"other"})");
    QTest::newRow("no size") << QByteArray(R"({"id":"a","fileName":"x","fileType":"other"})");
    QTest::newRow("id as number") << QByteArray(R"({"id":5,"fileName":"x","size":1,"fileType":"other"})");
    QTest::newRow("fileType missing") << QByteArray(R"({"id":"a","fileName":"x","size":1})");
    QTest::newRow("timestamp as text") << QByteArray(R"({"id":"a","fileName":"x","size":1,"fileType":"other","timestamp":"1"})");
    QTest::newRow("not an object") << QByteArray(R"([1])");
  }

  void fileConvertsNothing() {
    QFETCH(QByteArray, json);
    QVERIFY(!codecErrorOf([&] { fileDtoFromJson(Json::parse(json.toStdString())); }).isEmpty());
  }

  void failingFileFailsTheWholeOfferAndNamesItsPath() {
    const QByteArray json =
        R"({"pairId":"p","files":{"f1":{"id":"f1","fileName":"x","size":"9","fileType":"other"}}})";
    const QString error = codecErrorOf([&] { fromJson<PreUploadRequestDto>(json); });
    // The path runs from the record through the map key to the field, so the error tells which
    // file and which value was bad. One bad file rejects the whole offer.
    QVERIFY2(error.startsWith(QStringLiteral("PreUploadRequestDto.files.f1.size")), qPrintable(error));
  }

  void fileEqualityIgnoresWhereTheFileCameFrom() {
    FileDto a = file(QStringLiteral("id"), QStringLiteral("a.txt"), 1);
    FileDto b = a;
    // Timestamp, fingerprint and alias may differ and the files still count as equal. The preview
    // takes part in the comparison, as the second half shows.
    b.timestamp = 5;
    b.fingerprint = QStringLiteral("ff");
    b.alias = QStringLiteral("x");
    QVERIFY(a == b);
    b.preview = QStringLiteral("p");
    QVERIFY(!(a == b));
  }

  void offerReadsOptionalAnswersAsNull_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("absent") << QByteArray(R"({"pairId":"p","files":{}})");
    QTest::newRow("null") << QByteArray(R"({"pairId":"p","files":{},"passswordHash":null,"overwriteFiles":null})");
    // The usual spelling is an unknown key here, so it is ignored and the hash stays unset.
    QTest::newRow("password key spelled otherwise") << QByteArray(R"({"pairId":"p","files":{},"passwordHash":"ab"})");
  }

  void offerReadsOptionalAnswersAsNull() {
    QFETCH(QByteArray, json);
    const auto offer = fromJson<PreUploadRequestDto>(json);
    QCOMPARE(offer.passwordHash, std::nullopt);
    QCOMPARE(offer.overwriteFiles, std::nullopt);
    QVERIFY(offer.files.empty());
  }

  void offerWithoutFilesFailsNamingTheKey() {
    const QString error = codecErrorOf([] { fromJson<PreUploadRequestDto>(QByteArrayLiteral(R"({"pairId":"p"})")); });
    // An empty `files` map is a valid offer, but the key itself is required.
    QCOMPARE(error, QStringLiteral("PreUploadRequestDto.files: missing parameter"));
  }

  void acceptanceIsWrittenAsPeersExpectIt() {
    PreUploadResponseDto answer{QStringLiteral("s1"), {}};
    answer.files.insert(QStringLiteral("f1"), QStringLiteral("t1"));
    QCOMPARE(toJson(answer), QStringLiteral(R"({"sessionId":"s1","files":{"f1":"t1"}})"));
    QCOMPARE(fromJson<PreUploadResponseDto>(toJson(answer)), answer);
  }

  // Read a token at a time, the answer gives what its whole parse gives, and fails where
  // that fails with the same text.
  void acceptanceReadAsItStreamsMatchesTheWholeParse_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("tokens") << QByteArrayLiteral(R"({"sessionId":"s1","files":{"f1":"t1","f2":"t2"}})");
    QTest::newRow("files first") << QByteArrayLiteral(R"({"files":{"f1":"t1"},"sessionId":"s1"})");
    QTest::newRow("no file accepted") << QByteArrayLiteral(R"({"sessionId":"s1","files":{}})");
    // The result is a = 3 and b = 2: a repeated id replaces its own token and leaves the others.
    QTest::newRow("id given twice, the last counts") << QByteArrayLiteral(R"({"sessionId":"s","files":{"a":"1","b":"2","a":"3"}})");
    // The second map replaces the first as a whole, leaving just b = 4. The a = 1 already gathered
    // must be dropped.
    QTest::newRow("files given twice, the last counts")
        << QByteArrayLiteral(R"({"sessionId":"s","files":{"a":"1","b":"2"},"files":{"b":"4"}})");
    QTest::newRow("a number as token reads as text") << QByteArrayLiteral(R"({"sessionId":"s","files":{"a":7}})");
    // The inner `files` belongs to an unknown key, so a reader that looked for the name at any
    // depth would wrongly pick up x = y.
    QTest::newRow("unknown keys, nested, ignored")
        << QByteArrayLiteral(R"({"sessionId":"s","extra":{"files":{"x":"y"}},"files":{"a":"1"}})");
    QTest::newRow("a map as token") << QByteArrayLiteral(R"({"sessionId":"s","files":{"a":"1","b":{"c":"d"}}})");
    QTest::newRow("a list as token") << QByteArrayLiteral(R"({"sessionId":"s","files":{"a":[1]}})");
    QTest::newRow("files a list") << QByteArrayLiteral(R"({"sessionId":"s","files":["a"]})");
    QTest::newRow("files missing") << QByteArrayLiteral(R"({"sessionId":"s"})");
    QTest::newRow("session id missing") << QByteArrayLiteral(R"({"files":{"a":"1"}})");
    QTest::newRow("cut short") << QByteArrayLiteral(R"({"sessionId":"s","files":{"a":"1",)");
    QTest::newRow("not an object") << QByteArrayLiteral(R"(["files"])");
  }

  void acceptanceReadAsItStreamsMatchesTheWholeParse() {
    QFETCH(QByteArray, json);
    // Stays unset when the whole parse throws, which tells the comparison at the end whether there
    // is a value to compare with.
    std::optional<PreUploadResponseDto> whole;
    const QString wholeError = codecErrorOf([&] { whole = fromJson<PreUploadResponseDto>(json); });
    PreUploadResponseDto streamed;
    const QString streamedError = codecErrorOf([&] {
      // The first callback clears what was gathered and is needed when `files` appears twice; the
      // second receives each id with its token. The session id comes back as the return value,
      // wherever it stood in the text.
      streamed.sessionId = readPreUploadResponse(
          std::string_view(json.constData(), std::size_t(json.size())), [&] { streamed.files = {}; },
          [&](const QString& id, QString token) { streamed.files.insert(id, std::move(token)); });
    });
    // For valid input both texts are empty. For invalid input they must be identical, path and
    // wording included.
    QCOMPARE(streamedError, wholeError);
    // After a failure the streamed record may hold the tokens read before the error, so the
    // records are compared just for valid input.
    if (whole) QCOMPARE(streamed, *whole);
  }

  void registerDtoReadsLeniently() {
    const auto dto = fromJson<RegisterDto>(
        QByteArrayLiteral(R"({"alias":"A","deviceType":"Windows","fingerprint":"ff","port":"41284","version":"F10"})"));
    // Here text is converted: "41284" becomes the number, while the size of a file given as text
    // is refused.
    QCOMPARE(dto.port, std::optional<qint64>(41284));
    // A device type that is not known is read as `unknown` and does not fail the record.
    QCOMPARE(dto.deviceType, std::optional<DeviceType>(DeviceType::unknown));
    QCOMPARE(dto.deviceModel, std::nullopt);
    const auto noPort = fromJson<RegisterDto>(QByteArrayLiteral(R"({"alias":"A","fingerprint":"ff","version":"F10"})"));
    QCOMPARE(noPort.port, std::nullopt);
    // Missing values are written as null, so all six keys are present even when three were absent
    // on reading.
    QCOMPARE(toJson(noPort), QStringLiteral(R"({"alias":"A","deviceModel":null,"deviceType":null,"fingerprint":"ff",)"
                                            R"("port":null,"version":"F10"})"));
  }

  // A port from 1 to 65535 is used as announced. A missing one, 0 or 65536 gives way to the
  // fallback of 41284 passed in by the caller.
  void deviceFromRegisterDtoTakesTheRequestAddress_data() {
    QTest::addColumn<std::optional<qint64>>("port");
    QTest::addColumn<int>("used");
    QTest::newRow("announced") << std::optional<qint64>(5000) << 5000;
    QTest::newRow("missing") << std::optional<qint64>() << 41284;
    QTest::newRow("zero") << std::optional<qint64>(0) << 41284;
    QTest::newRow("too large") << std::optional<qint64>(65536) << 41284;
  }

  void deviceFromRegisterDtoTakesTheRequestAddress() {
    QFETCH(std::optional<qint64>, port);
    QFETCH(int, used);
    const RegisterDto dto{QStringLiteral("A"), std::nullopt, std::nullopt, QStringLiteral("ff"), port, protocolVersion};
    const Device device = deviceFromRegisterDto(dto, QStringLiteral("10.0.0.9"), 41284);
    // The record carries no address, so the device gets the one passed beside it.
    QCOMPARE(device.ip, QStringLiteral("10.0.0.9"));
    QCOMPARE(device.port, used);
    // The record had no device type at all, and the device still gets a definite value.
    QCOMPARE(device.deviceType, DeviceType::unknown);
  }

  void pairAndNotifyRecords() {
    const PairDto pair{RegisterDto{QStringLiteral("A"), QStringLiteral("Linux"), DeviceType::linux, QStringLiteral("ff"),
                                   41284, protocolVersion},
                       QStringLiteral("0a1b")};
    QCOMPARE(fromJson<PairDto>(toJson(pair)), pair);
    QCOMPARE(codecErrorOf([] { fromJson<PairDto>(QByteArrayLiteral(R"({"pairId":"x"})")); }),
             QStringLiteral("PairDto.info: missing parameter"));
    // `text` may be absent, but `code` may not, as the next check shows.
    QCOMPARE(fromJson<NotifyDto>(QByteArrayLiteral(R"({"pairId":"p","code":3})")).text, std::nullopt);
    QCOMPARE(codecErrorOf([] { fromJson<NotifyDto>(QByteArrayLiteral(R"({"pairId":"p"})")); }),
             QStringLiteral("NotifyDto.code: missing parameter"));
  }

  void jsonResponseBodies() {
    QCOMPARE(jsonResponse(404, QStringLiteral("Not available")).body, QByteArray(R"({"message":"Not available"})"));
    QCOMPARE(jsonResponse(403, QStringLiteral("Invalid token"), apiErrorCode::tokenInvalid).body,
             QByteArray(R"({"message":"Invalid token","code":"TOKEN_INVALID"})"));
    QCOMPARE(jsonResponse(200).body, QByteArray("{}"));
    // A message takes precedence: the JSON given as the last argument is left out of the body and
    // appears just when no message is given. With neither, the body is an empty object.
    QCOMPARE(jsonResponse(200, QStringLiteral("OK"), std::nullopt, Json{{"x", 1}}).body, QByteArray(R"({"message":"OK"})"));
    QCOMPARE(jsonResponse(200, std::nullopt, std::nullopt, Json{{"x", 1}}).body, QByteArray(R"({"x":1})"));
    QCOMPARE(jsonResponse(200).contentType, QByteArray("application/json"));
  }
};

QTEST_GUILESS_MAIN(ApiWireRecordsTest)
#include "tst_api_wire_records.moc"
