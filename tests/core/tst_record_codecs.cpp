/*
 * Pins down how records turn into JSON and readable text and back, and which error text results
 * when they cannot. Device, CrossFile and LogEntry are the real records; Sample is a local one,
 * described by a RecordTraits specialization, whose fields cover the decoding rules. Most tests
 * are tables whose rows give an input and the exact output or message, so wording and key order
 * are part of what is fixed. The rest covers enum names, date-times, file names and kinds, and the
 * object parser's nesting limit and handling of repeated keys.
 */
#include "core/models/cross_file.h"
#include "core/models/device.h"
#include "core/models/log_entry.h"

#include <QTest>
#include <QTimeZone>

using namespace pelmora;

namespace {

// A record that exercises every field rule the real records use: a default, nullable
// values, a nested list of records and a list of text.
struct Sample {
  QString name;
  int port = 0;
  bool flag = false;
  std::optional<double> ratio;
  std::optional<QDateTime> when;
  std::optional<std::vector<Device>> devices;
  std::vector<QString> tags;

  // Compares all members in turn; the round trip check of Sample relies on it.
  friend bool operator==(const Sample&, const Sample&) = default;
};

}  // namespace

namespace pelmora {
// Has to stand in the template's own namespace and ahead of the first fromJson or toText of a
// Sample, which would otherwise use the general template.
template <>
struct RecordTraits<Sample> {
  // Opens the text form, as in "Sample(name: s", and starts error paths, as in "Sample.port".
  static constexpr const char* name = "Sample";
  static auto fields() {
    // The order here is the order of keys in the output. A third argument is the value taken when
    // the key is missing or null: flag then becomes true, although the member itself starts as
    // false. Optional members become null instead, and name and port have neither, so leaving them
    // out is an error.
    return std::make_tuple(field("name", &Sample::name), field("port", &Sample::port),
                           field("flag", &Sample::flag, true), field("ratio", &Sample::ratio),
                           field("when", &Sample::when), field("devices", &Sample::devices),
                           field("tags", &Sample::tags, std::vector<QString>{}));
  }
};
}  // namespace pelmora

namespace {

// Kept without spaces and in field order, because the round trip test compares the encoder's
// output with it character for character.
const QString kDeviceJson = QStringLiteral(
    R"({"ip":"192.168.1.20","port":41284,"fingerprint":"ab12","alias":"Anna","deviceModel":"Pixel","deviceType":"android"})");

}  // namespace

class RecordCodecsTest : public QObject {
  Q_OBJECT

 private slots:
  void writesKeysInFieldOrderWithNulls() {
    const Device device{QStringLiteral("10.0.0.5"), 41284, QStringLiteral("ff00"), QStringLiteral("Büro"), std::nullopt,
                        DeviceType::windows};
    // An absent model is written as null rather than left out, so the set of keys stays the same
    // for any device.
    QCOMPARE(toJson(device), QStringLiteral(R"({"ip":"10.0.0.5","port":41284,"fingerprint":"ff00","alias":"Büro",)"
                                            R"("deviceModel":null,"deviceType":"windows"})"));
    // The readable form puts the type before an enum name, DeviceType.windows, where the JSON
    // holds only "windows".
    QCOMPARE(toText(device), QStringLiteral("Device(ip: 10.0.0.5, port: 41284, fingerprint: ff00, alias: Büro, "
                                            "deviceModel: null, deviceType: DeviceType.windows)"));
  }

  void recordsRoundTrip() {
    const Device device = fromJson<Device>(kDeviceJson);
    QCOMPARE(toJson(device), kDeviceJson);
    QCOMPARE(fromJson<Device>(toJson(device)), device);

    // The length is given because the first byte is zero and would otherwise end the literal as an
    // empty string.
    const CrossFile file{QStringLiteral("a.png"), FileType::image, 12, QByteArray("\x00\xff", 2),
                         QStringLiteral("/tmp/a.png"), QByteArray("xyz"),
                         QDateTime::fromMSecsSinceEpoch(1714552200250, Qt::UTC), QStringLiteral("ab"), std::nullopt};
    QCOMPARE(fromMap<CrossFile>(toMap(file)), file);
    // Bytes travel as a list of unsigned numbers: 0xff comes out as 255, not -1.
    QCOMPARE(toMap(file)["thumbnail"].dump(), std::string("[0,255]"));

    const LogEntry entry{QDateTime::fromMSecsSinceEpoch(1714552200250, Qt::UTC), QStringLiteral("[TCP] hello")};
    QCOMPARE(toJson(entry), QStringLiteral(R"({"timestamp":"2024-05-01T08:30:00.250Z","log":"[TCP] hello"})"));
    QCOMPARE(fromJson<LogEntry>(toJson(entry)), entry);

    // The flag is false on purpose: its default is true, so an encoder that left it out would
    // bring back a different record.
    Sample sample{QStringLiteral("s"), 1, false, 0.5, std::nullopt, std::vector<Device>{device},
                  {QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")}};
    QCOMPARE(fromJson<Sample>(toJson(sample)), sample);
  }

  void decodesLeniently_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");  // text form of the decoded record, or the error text

    const QString base = QStringLiteral(R"("name":"s","port":1)");
    auto row = [&](const char* name, const QString& members, const char* expected) {
      QTest::newRow(name) << QStringLiteral("{%1}").arg(members) << QString::fromUtf8(expected);
    };
    // The port is pasted in as raw JSON, so a text value has to bring its own quotes: "41284" in
    // quotes is text, 41284.6 without them is a number.
    auto withPort = [&](const char* name, const char* port, const char* expected) {
      row(name, QStringLiteral(R"("name":"s","port":%1)").arg(QLatin1String(port)), expected);
    };
    const char* portText = "Sample(name: s, port: %1, flag: true, ratio: null, when: null, devices: null, tags: ())";
    auto portIs = [&](int port) { return QString::fromLatin1(portText).arg(port).toUtf8(); };
    QByteArray p41284 = portIs(41284), p41285 = portIs(41285), p3 = portIs(3), pm3 = portIs(-3);

    withPort("port as text", R"("41284")", p41284.constData());
    // Spaces around the number and a zero fraction are accepted in text.
    withPort("port as real text", R"(" 41284.0 ")", p41284.constData());
    withPort("port rounds up", "41284.6", p41285.constData());
    // Rounding to the nearest even number would give 2 and -2 in these two rows; 3 and -3 are
    // wanted.
    withPort("half rounds away from zero", "2.5", p3.constData());
    withPort("negative half rounds away from zero", "-2.5", pm3.constData());
    withPort("port is not a number", R"("abc")", R"(Sample.port: invalid number "abc")");
    // Ten billion fits in 64 bits but not in an int, whose largest value is 2147483647. It must be
    // refused, not cut down to its low bits.
    withPort("port does not fit an int", "10000000000", "Sample.port: number 10000000000 out of range");
    // One more than the largest int64, so it takes an unsigned or floating type just to hold it
    // before the range check.
    withPort("port beyond int64", "9223372036854775808", "Sample.port: number 9223372036854775808 out of range");
    // Too long for any 64-bit integer, so the number is held as a double and the message shows it
    // with six digits.
    withPort("port far beyond int64", "123456789012345678901234", "Sample.port: number 1.23457e+23 out of range");
    // The value exceeds the largest double, about 1.8e308, so the message has no number to show.
    // The same digits as text count as an invalid number, while the text "nan" is reported as not
    // finite.
    withPort("port overflows a double", "1e400", "Sample.port: number out of range");
    withPort("port text overflows", R"("1e400")", R"(Sample.port: invalid number "1e400")");
    withPort("port text not a number", R"("nan")", "Sample.port: number is not finite");
    withPort("port of the wrong kind", "true", "Sample.port: expected whole number, got boolean");

    auto flag = [&](const char* name, const char* value, bool expected) {
      const QByteArray text = QStringLiteral("Sample(name: s, port: 1, flag: %1, ratio: null, when: null, "
                                             "devices: null, tags: ())")
                                  .arg(expected ? QStringLiteral("true") : QStringLiteral("false"))
                                  .toUtf8();
      QTest::newRow(name) << QStringLiteral("{%1,\"flag\":%2}").arg(base, QLatin1String(value))
                          << QString::fromUtf8(text);
    };
    // A null takes the default just as a missing key does, which the port rows above show by
    // leaving flag out.
    flag("flag null takes the default", "null", true);
    flag("flag 1", "1", true);
    flag("flag 0", "0", false);
    // Numbers other than zero count as true, without rounding first.
    flag("flag 0.5", "0.5", true);
    flag("flag text true", R"("true")", true);
    // Only the exact lower-case "true" counts as true; other texts give false instead of an error.
    flag("flag text TRUE", R"("TRUE")", false);
    flag("flag text yes", R"("yes")", false);
    flag("flag false", "false", false);

    row("name from a number", R"("name":5,"port":1)",
        "Sample(name: 5, port: 1, flag: true, ratio: null, when: null, devices: null, tags: ())");
    row("name from an object", R"("name":{},"port":1)", "Sample.name: expected text, got map");
    row("name from a list", R"("name":[],"port":1)", "Sample.name: expected text, got list");
    row("name missing", R"("port":1)", "Sample.name: missing parameter");
    // For a field with no default, null is treated as a missing key and gives the same message.
    row("name null", R"("name":null,"port":1)", "Sample.name: missing parameter");
    row("unknown keys ignored", R"("name":"s","port":1,"extra":{"x":[1]})",
        "Sample(name: s, port: 1, flag: true, ratio: null, when: null, devices: null, tags: ())");
    // A list is the wrong kind for ratio as well, yet the overflow inside it is what gets
    // reported, with its full path.
    row("overflow deep inside a value", R"("name":"s","port":1,"ratio":[1,{"a":1e999}])", "Sample.ratio[1].a: number out of range");
    // The first device is empty and would fail for its missing keys, but the overflow in the
    // second is the error named. Numbers out of range are therefore reported ahead of field
    // errors.
    row("nested overflow names its path", R"("name":"s","port":1,"devices":[{},{"port":-1e999}])",
        "Sample.devices[1].port: number out of range");
    // Indexes in paths count from zero: the complete device is [0], the one without a fingerprint
    // is [1]. Its missing deviceModel is no error, as that field may be null.
    row("nested missing key names its path",
        QStringLiteral(R"("name":"s","port":1,"devices":[%1,{"ip":"1.2.3.4","port":1,"alias":"x","deviceType":"ios"}])")
            .arg(kDeviceJson)
            .toUtf8()
            .constData(),
        "Sample.devices[1].fingerprint: missing parameter");
    row("timestamp as milliseconds", R"("name":"s","port":1,"when":1714552200250)",
        "Sample(name: s, port: 1, flag: true, ratio: null, when: 2024-05-01T08:30:00.250Z, devices: null, tags: ())");
    row("timestamp unreadable", R"("name":"s","port":1,"when":"yesterday")", R"(Sample.when: invalid date-time "yesterday")");
    row("timestamp of the wrong kind", R"("name":"s","port":1,"when":true)", "Sample.when: expected date-time, got boolean");
    row("list text uses parentheses", R"("name":"s","port":1,"tags":["192.168.1.20","10.0.0.5"])",
        "Sample(name: s, port: 1, flag: true, ratio: null, when: null, devices: null, tags: (192.168.1.20, 10.0.0.5))");
  }

  void decodesLeniently() {
    QFETCH(QString, json);
    QFETCH(QString, expected);
    QString actual;
    try {
      Sample sample = fromJson<Sample>(json);
      // Converted to UTC so the text does not depend on the time zone the decoded value carries or
      // on the machine's own.
      if (sample.when) sample.when = sample.when->toUTC();
      actual = toText(sample);
    } catch (const CodecError& error) {
      // Failures are compared through the same column as successes, so a row passes only with the
      // exact record text or the exact message.
      actual = QString::fromStdString(error.what());
    }
    QCOMPARE(actual, expected);
  }

  void refusesWhatIsNotAnObject_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("list") << QByteArray("[1]") << QStringLiteral("Device: expected map, got list");
    QTest::newRow("text") << QByteArray(R"("x")") << QStringLiteral("Device: expected map, got string");
    // Only the start of the message is compared, since what follows the record name for broken
    // JSON is not fixed by this row.
    QTest::newRow("truncated") << QByteArray(R"({"ip":)") << QStringLiteral("Device: ");
  }

  void refusesWhatIsNotAnObject() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    try {
      fromJson<Device>(json);
      // Reached only if decoding threw nothing; without it, accepting the input would pass
      // unnoticed.
      QFAIL("decoded");
    } catch (const CodecError& error) {
      QVERIFY2(QString::fromStdString(error.what()).startsWith(expected), error.what());
      QCOMPARE(error.record(), QStringLiteral("Device"));
    }
  }

  void enumsFallBackForUnknownNames() {
    QString json = kDeviceJson;
    // Names match by exact case, so "Windows" is not DeviceType::windows and falls back to
    // unknown. File kinds fall back to other instead.
    json.replace(QStringLiteral("\"android\""), QStringLiteral("\"Windows\""));
    QCOMPARE(fromJson<Device>(json).deviceType, DeviceType::unknown);
    QCOMPARE(enumFromName<FileType>(QStringLiteral("Image")), FileType::other);
    QCOMPARE(enumFromName<DeviceType>(QStringLiteral("thisDevice")), DeviceType::thisDevice);
    QCOMPARE(enumText(FileType::pdf), QStringLiteral("FileType.pdf"));
    // The index is stored as a bit position.
    QCOMPARE(1 << int(DeviceType::mac), 4);
    QCOMPARE(1 << int(DeviceType::unknown), 32);
  }

  void dateTimesTravelAsUtc() {
    // Berlin is two hours ahead of UTC at this instant, so the local clock reads 10:30 while the
    // encoded text must read 08:30.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(1714552200250, QTimeZone("Europe/Berlin"));
    const Json encoded = codec::ValueCodec<QDateTime>::encode(local);
    QCOMPARE(encoded.get<std::string>(), std::string("2024-05-01T08:30:00.250Z"));
    const QDateTime decoded = codec::ValueCodec<QDateTime>::decode(encoded, {});
    QCOMPARE(decoded, local);  // same instant
    // Equality of date-times looks at the instant alone, so a result in local time would have
    // passed the line above.
    QCOMPARE(decoded.timeSpec(), Qt::UTC);
  }

  // The form this program writes is read apart from Qt's parser; every text reads as
  // that parser reads it, the instant and the kind of time (UTC, offset or local) alike.
  void dateTimeTextsReadAsQtReadsThem_data() {
    QTest::addColumn<QString>("text");
    // Besides ordinary texts there are a leap day in a leap year and in a common one, a month 13,
    // an hour 24, a minute 61, an offset, missing milliseconds, a space for the T and a letter
    // among the digits. No outcome is written down, because Qt's parser supplies it.
    for (const char* text : {"2024-05-01T08:30:00.250Z", "1970-01-01T00:00:00.000Z", "2024-02-29T23:59:59.999Z",
                             "2023-02-29T10:00:00.000Z", "2024-13-01T10:00:00.000Z", "2024-05-01T24:00:00.000Z",
                             "2024-05-01T10:61:00.000Z", "2024-05-01T08:30:00.250+02:00", "2024-05-01T08:30:00Z",
                             "2024-05-01 08:30:00.250Z", "2024-05-01T08:30:00.25aZ"}) {
      QTest::newRow(text) << QString::fromLatin1(text);
    }
  }

  void dateTimeTextsReadAsQtReadsThem() {
    QFETCH(QString, text);
    const QDateTime expected = QDateTime::fromString(text, Qt::ISODateWithMs);
    std::optional<QDateTime> decoded;
    try {
      decoded = codec::ValueCodec<QDateTime>::decode(Json(text.toStdString()), {});
    } catch (const codec::DecodeFailure&) {
    }
    QCOMPARE(decoded.has_value(), expected.isValid());
    if (!decoded) return;
    QCOMPARE(decoded->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    QCOMPARE(decoded->timeSpec(), expected.timeSpec());
    // The kind of time does not tell one offset from another, so the offset itself is compared as
    // well.
    QCOMPARE(decoded->offsetFromUtc(), expected.offsetFromUtc());
  }

  void crossFileShowsByteCounts() {
    const CrossFile file{QStringLiteral("a.png"), FileType::image, 7, QByteArray(2048, 'x'), std::nullopt,
                         std::nullopt, std::nullopt, QStringLiteral("fp"), QStringLiteral("me")};
    // Bytes appear as their count, 2048, so a log line does not carry the picture. The last three
    // members set above do not appear in this text.
    QCOMPARE(toText(file), QStringLiteral("CrossFile(name: a.png, fileType: FileType.image, size: 7, thumbnail: 2048, "
                                          "path: null, bytes: null)"));
  }

  void namesFilesAndTheirKinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("type");
    QTest::newRow("upper-case image") << QStringLiteral("Photo.JPG") << QStringLiteral("jpg") << int(FileType::image);
    QTest::newRow("markdown") << QStringLiteral("notes.md") << QStringLiteral("md") << int(FileType::other);
    QTest::newRow("last dot wins") << QStringLiteral("archive.tar.gz") << QStringLiteral("gz") << int(FileType::other);
    QTest::newRow("no dot") << QStringLiteral("README") << QString() << int(FileType::other);
    QTest::newRow("text") << QStringLiteral("report.txt") << QStringLiteral("txt") << int(FileType::text);
    QTest::newRow("mkv is not video") << QStringLiteral("clip.mkv") << QStringLiteral("mkv") << int(FileType::other);
    QTest::newRow("mov") << QStringLiteral("clip.MOV") << QStringLiteral("mov") << int(FileType::video);
    QTest::newRow("flac") << QStringLiteral("a.flac") << QStringLiteral("flac") << int(FileType::audio);
    QTest::newRow("apk") << QStringLiteral("app.apk") << QStringLiteral("apk") << int(FileType::apk);
    QTest::newRow("pdf") << QStringLiteral("a.Pdf") << QStringLiteral("pdf") << int(FileType::pdf);
    // A leading dot is treated like any other, so the whole rest of the name becomes the
    // extension.
    QTest::newRow("dot file") << QStringLiteral(".bashrc") << QStringLiteral("bashrc") << int(FileType::other);
    QTest::newRow("trailing dot") << QStringLiteral("name.") << QString() << int(FileType::other);
    // The whole string is searched for the last dot, folders included. Passing a full path can
    // therefore give "d/file"; a bare name avoids that.
    QTest::newRow("dot in a folder") << QStringLiteral("/home/me.d/file") << QStringLiteral("d/file")
                                     << int(FileType::other);
  }

  void namesFilesAndTheirKinds() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(int, type);
    QCOMPARE(fileExtension(name), extension);
    QCOMPARE(int(fileTypeOf(name)), type);
  }

  void takesLastPathSegment_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("windows") << QStringLiteral("C:\\Users\\me\\a.txt") << QStringLiteral("a.txt");
    QTest::newRow("posix") << QStringLiteral("/home/me/a.txt") << QStringLiteral("a.txt");
    // Slash and backslash both separate on every platform, and whichever comes last decides.
    QTest::newRow("mixed") << QStringLiteral("C:\\x/y\\a.txt") << QStringLiteral("a.txt");
    QTest::newRow("trailing separator") << QStringLiteral("/home/me/") << QString();
    QTest::newRow("bare name") << QStringLiteral("a.txt") << QStringLiteral("a.txt");
  }

  void takesLastPathSegment() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(fileNameOfPath(path), name);
  }

  void parsesObjectsNoDeeperThanARecordNests_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parses");
    // The object itself is the first level, so depth - 1 lists go inside it: nested(16) is one
    // object around 15 lists.
    const auto nested = [](int depth) {
      return "{\"a\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}";
    };
    QTest::newRow("16 levels") << nested(16) << true;
    QTest::newRow("17 levels") << nested(17) << false;
    // Brackets inside a text are plain characters and must not count as levels.
    QTest::newRow("brackets inside a text") << "{\"a\":\"" + QByteArray(40, '[') + "\"}" << true;
    // A parser that recursed once per bracket could run out of stack here before it found the end
    // missing; the refusal has to arrive as a CodecError.
    QTest::newRow("a million open brackets") << "{\"a\":" + QByteArray(1000000, '[') << false;
  }

  void parsesObjectsNoDeeperThanARecordNests() {
    QFETCH(QByteArray, text);
    QFETCH(bool, parses);
    // Only a CodecError counts as a refusal; an exception of another type escapes and fails the
    // test.
    bool parsed = true;
    try {
      parseJsonObject(text, "Probe");
    } catch (const CodecError&) {
      parsed = false;
    }
    QCOMPARE(parsed, parses);
  }

  // A repeated key keeps its first place and takes the last value, as JSON parsers do;
  // in a record's few keys as in an object of many.
  void keepsKeyOrderAndTheLastOfRepeatedKeys_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("parsed");
    QTest::newRow("a record") << QByteArray(R"({"z":1,"a":{"y":2,"b":3},"z":4})")
                              << QByteArray(R"({"z":4,"a":{"y":2,"b":3}})");
    // Keys k0..k39, with k1 repeated among the first few and k5 and k38 after many.
    QByteArray many = "{";
    QByteArray kept = "{";
    // The input runs k0, k1, k2, k1 again, k3 to k39, then k5 and k38 again. The expected text has
    // the 40 keys once each in counting order, with 101, 105 and 138 in the places of k1, k5 and
    // k38.
    for (int i = 0; i < 40; ++i) {
      const QByteArray member = "\"k" + QByteArray::number(i) + "\":";
      many += member + QByteArray::number(i) + ",";
      kept += member + QByteArray::number(i == 1 ? 101 : i == 5 ? 105 : i == 38 ? 138 : i) + (i < 39 ? "," : "}");
      if (i == 2) many += "\"k1\":101,";
    }
    many += R"("k5":105,"k38":138})";
    QTest::newRow("an object of many keys") << many << kept;
  }

  void keepsKeyOrderAndTheLastOfRepeatedKeys() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, parsed);
    const Json value = parseJsonObject(text, "Probe");
    // The compact dump is compared as text, so the order of keys is checked along with the values.
    QCOMPARE(QByteArray::fromStdString(value.dump()), parsed);
  }
};

QTEST_GUILESS_MAIN(RecordCodecsTest)
#include "tst_record_codecs.moc"
