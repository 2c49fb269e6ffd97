/*
 * Checks that the text offerText writes for an upload request equals, byte for byte, what dumping
 * the toMap object gives, and that parsing this text restores an equal request. Each data row
 * builds one request from a shared base, and the test body then repeats the comparison through the
 * second overload, which takes the files from a session's map.
 */
#include "transfer/send/send_offer.h"

#include <QTest>

using namespace pelmora;

namespace {

FileDto offered(const QString& id, const QString& name, qint64 size, FileType type) {
  FileDto file;
  file.id = id;
  file.fileName = name;
  file.size = size;
  file.fileType = type;
  return file;
}

}  // namespace

// Stands outside the namespaces because the macro specialises a Qt template; it lets addColumn and
// QFETCH carry the record.
Q_DECLARE_METATYPE(PreUploadRequestDto)

// The offer's text is written file by file; a peer must read the same text as the
// record's JSON object gives.
class OfferTextTest : public QObject {
  Q_OBJECT

 private slots:
  void writesWhatTheRecordWrites_data() {
    QTest::addColumn<PreUploadRequestDto>("offer");
    PreUploadRequestDto none;
    none.pairId = QStringLiteral("p1");
    QTest::newRow("no files") << none;

    PreUploadRequestDto plain = none;
    plain.files.insert("a1", offered("a1", "report.pdf", 12345, FileType::pdf));
    plain.files.insert("b2", offered("b2", "photo.jpg", 0, FileType::image));
    QTest::newRow("two files, nothing asked") << plain;

    PreUploadRequestDto answered = plain;
    answered.passwordHash = QStringLiteral("5bc321d213e91c51bdc9f308e3206873acf1293f");
    answered.overwriteFiles = true;
    QTest::newRow("with password and overwrite") << answered;

    PreUploadRequestDto odd = none;
    // Covers a quote, a backslash, a tab and a newline, and characters that take two, three and
    // four bytes in UTF-8; the last of these is a surrogate pair inside the QString.
    FileDto quoted = offered("c3", "say \"hi\"\\ \u00e9\u6f22 \U0001F600\t\n.txt", 7, FileType::text);
    quoted.preview = QStringLiteral("line one\nline \"two\"\u0001");
    quoted.timestamp = 1765000000000;
    quoted.fingerprint = QStringLiteral("ab12");
    quoted.alias = QStringLiteral("Desk </b>");
    odd.files.insert("c3", quoted);
    odd.overwriteFiles = false;
    QTest::newRow("names to escape, every optional field") << odd;

    PreUploadRequestDto many = none;
    for (int i = 0; i < 500; ++i) {
      const QString id = QStringLiteral("id%1").arg(i);
      // Insertion order and text order part here: id10 is inserted after id2 but sorts before it,
      // so the row fails if the two writers disagree on order.
      many.files.insert(id, offered(id, QStringLiteral("f%1.bin").arg(i), i * 4096, FileType::other));
    }
    QTest::newRow("500 files, in their order") << many;
  }

  void writesWhatTheRecordWrites() {
    QFETCH(PreUploadRequestDto, offer);
    const QByteArray text = offerText(offer);
    QCOMPARE(text, QByteArray::fromStdString(toMap(offer).dump()));
    QCOMPARE(fromMap<PreUploadRequestDto>(Json::parse(text.constBegin(), text.constEnd())), offer);

    // The same text from a session's files, as a send offers them.
    SendingFileMap files;
    for (const auto& [id, file] : offer.files) {
      files.insert(id, std::make_shared<const SendingFile>(SendingFile{file, FileStatus::queue, std::nullopt,
                                                                       std::nullopt, std::nullopt, std::nullopt,
                                                                       std::nullopt}));
    }
    PreUploadRequestDto head = offer;
    // With the head's own files gone, the files in the text can come from the map alone.
    head.files = {};
    QCOMPARE(offerText(head, files), text);
  }
};

QTEST_GUILESS_MAIN(OfferTextTest)
#include "tst_offer_text.moc"
