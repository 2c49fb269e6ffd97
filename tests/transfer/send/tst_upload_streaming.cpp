/*
 * Tests the steps that shape an upload: the peer's device type picks a profile, the profile gives
 * the number of parallel uploads and the piece size for a file, ChunkedFileStream gathers blocks
 * into pieces, and UploadBodyDevice presents a file as a readable, seekable device. The stream is
 * fed from blocks in memory, the device from temporary files.
 */
#include "transfer/send/chunked_file_stream.h"
#include "transfer/send/upload_body_device.h"
#include "transfer/send/upload_profile.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace pelmora;

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

Device deviceOfType(DeviceType type) { return Device{"10.0.0.7", 41284, "ab", "Peer", std::nullopt, type}; }

// The position sits behind a shared pointer because the lambda is not mutable, and copies of the
// source then go on from the same block. After the last block it answers with nothing, however
// often it is asked.
ChunkedFileStream::BlockSource blocksOf(std::vector<QByteArray> blocks) {
  auto index = std::make_shared<std::size_t>(0);
  return [blocks = std::move(blocks), index]() -> std::optional<QByteArray> {
    if (*index >= blocks.size()) return std::nullopt;
    return blocks[(*index)++];
  };
}

}  // namespace

class UploadStreamingTest : public QObject {
  Q_OBJECT

 private slots:
  void parallelUploadCountFollowsPeerAndFiles_data() {
    // The enum travels as an int and is cast back in the test, so it needs no metatype of its own.
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<int>("workers");
    const QList<qint64> five{10, 20, 30, 40, 50};
    // One file of exactly heavyFileBytes makes the whole batch heavy; the "just below heavy" row
    // shows that one byte less does not. A heavy batch lowers android from 3 to 2 but leaves
    // windows at 4.
    const QList<qint64> fiveWithHeavy{10, 20, heavyFileBytes, 40, 50};
    QTest::newRow("five to windows") << int(DeviceType::windows) << five << 4;
    QTest::newRow("five to android") << int(DeviceType::android) << five << 3;
    QTest::newRow("heavy to android") << int(DeviceType::android) << fiveWithHeavy << 2;
    QTest::newRow("heavy to ios") << int(DeviceType::ios) << fiveWithHeavy << 2;
    QTest::newRow("heavy to windows") << int(DeviceType::windows) << fiveWithHeavy << 4;
    QTest::newRow("just below heavy") << int(DeviceType::android) << QList<qint64>{1, heavyFileBytes - 1, 3, 4} << 3;
    // The number of files caps the workers: one file gives 1 and none gives 0.
    QTest::newRow("one file") << int(DeviceType::linux) << QList<qint64>{heavyFileBytes} << 1;
    QTest::newRow("no file") << int(DeviceType::linux) << QList<qint64>{} << 0;
    QTest::newRow("unknown type is fast") << int(DeviceType::unknown) << five << 4;
  }

  void parallelUploadCountFollowsPeerAndFiles() {
    QFETCH(int, deviceType);
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, workers);
    const UploadProfile profile = uploadProfileFor(deviceOfType(DeviceType(deviceType)));
    QCOMPARE(parallelUploadCount(profile, std::vector<qint64>(sizes.begin(), sizes.end())), workers);
  }

  void pieceSizeGrowsWithFileAndPeer_data() {
    QTest::addColumn<bool>("fast");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("pieceSize");
    // The rows sit on both sides of the limits, and a size equal to a limit already gets the
    // larger piece: for a phone, 10 MiB less one byte gives 256 KiB, and 10 MiB gives 512 KiB.
    QTest::newRow("desktop small") << true << (MiB - 1) << 512 * KiB;
    QTest::newRow("desktop 1 MiB") << true << MiB << MiB;
    QTest::newRow("desktop 20 MiB") << true << 20 * MiB << (MiB + 512 * KiB);
    QTest::newRow("phone small") << false << (MiB - 1) << 128 * KiB;
    QTest::newRow("phone 1 MiB") << false << MiB << 256 * KiB;
    QTest::newRow("phone below 10 MiB") << false << (10 * MiB - 1) << 256 * KiB;
    QTest::newRow("phone 10 MiB") << false << 10 * MiB << 512 * KiB;
  }

  void pieceSizeGrowsWithFileAndPeer() {
    QFETCH(bool, fast);
    QFETCH(qint64, fileSize);
    QFETCH(qint64, pieceSize);
    QCOMPARE(uploadPieceSize(fast ? fastUploadProfile : carefulUploadProfile, fileSize), pieceSize);
  }

  void gathersShortBlocksAndPassesLongOnes() {
    // With a minimum of 5, "abc" waits for "def" and leaves as six bytes. "ghi" is sent short
    // because the next block is long enough to pass on its own. The empty block neither ends the
    // stream nor becomes a piece, and "xy" goes out at the end.
    ChunkedFileStream stream(blocksOf({"abc", "def", "ghi", "0123456789", "", "xy"}), 5);
    QStringList pieces;
    while (auto piece = stream.next()) pieces << QString::fromLatin1(*piece);
    QCOMPARE(pieces, (QStringList{"abcdef", "ghi", "0123456789", "xy"}));
  }

  void passesOnAFailureOfTheSource() {
    int calls = 0;
    ChunkedFileStream stream(
        [&calls]() -> std::optional<QByteArray> {
          if (++calls == 1) return QByteArray("ab");
          throw std::runtime_error("disk gone");
        },
        5);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, stream.next());
    // The source would throw again if asked, so an empty result shows that the stream stays ended
    // after a failure and does not hand out the "ab" it had gathered.
    QVERIFY(!stream.next());
  }

  // What the HTTP client asks for at a time: small reads come from pieces, large ones
  // straight from the disk, and the two may follow each other mid-piece.
  void bodyDeviceStreamsTheFileAndRewinds_data() {
    QTest::addColumn<QList<qint64>>("reads");
    QTest::newRow("small reads") << QList<qint64>{16 * KiB};
    QTest::newRow("large reads") << QList<qint64>{128 * KiB};
    QTest::newRow("small and large in turn") << QList<qint64>{16 * KiB, 128 * KiB, MiB + 3, 100};
  }

  void bodyDeviceStreamsTheFileAndRewinds() {
    QFETCH(QList<qint64>, reads);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    // The extra 17 bytes keep the file from ending on a piece or read boundary, and random content
    // reveals pieces that are swapped or repeated.
    QByteArray content(qsizetype(3 * MiB + 17), Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    UploadBodyDevice body(path, MiB);
    QVERIFY(body.openFile());
    QCOMPARE(body.size(), content.size());
    QByteArray read;
    for (qsizetype i = 0; !body.atEnd(); ++i) {
      const QByteArray chunk = body.read(reads[i % reads.size()]);
      // An empty read before the end would otherwise keep this loop running forever.
      QVERIFY(!chunk.isEmpty());
      read += chunk;
    }
    QCOMPARE(read.size(), content.size());
    QVERIFY(read == content);

    // A resent request starts over, from the start or from within the file.
    QVERIFY(body.seek(0));
    QVERIFY(body.read(content.size() + 10) == content);
    // Lands five bytes into the second piece, so the following reads start away from a piece
    // boundary.
    QVERIFY(body.seek(MiB + 5));
    QVERIFY(body.read(128 * KiB) == content.mid(MiB + 5, 128 * KiB));
    QVERIFY(body.read(content.size()) == content.mid(MiB + 5 + 128 * KiB));
  }

  // A file that shrank after it was offered ends short of the offered size, read in
  // pieces or straight from the disk.
  void bodyDeviceEndsWhereAShrunkFileEnds_data() {
    QTest::addColumn<qint64>("readSize");
    QTest::newRow("small reads") << qint64(16 * KiB);
    QTest::newRow("large reads") << qint64(128 * KiB);
  }

  void bodyDeviceEndsWhereAShrunkFileEnds() {
    QFETCH(qint64, readSize);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(qsizetype(MiB), 'x'));
    file.close();

    UploadBodyDevice body(path, 256 * KiB);
    QVERIFY(body.openFile());
    // Shrinking comes after openFile, when the device has already seen the full size. What remains
    // is 724 KiB, two pieces of 256 KiB and one of 212, so the file ends inside a piece.
    QVERIFY(file.resize(MiB - 300 * KiB));
    qint64 total = 0;
    for (QByteArray chunk = body.read(readSize); !chunk.isEmpty(); chunk = body.read(readSize)) total += chunk.size();
    QCOMPARE(total, MiB - 300 * KiB);
  }

  void bodyDeviceReportsAMissingFile() {
    UploadBodyDevice body(QStringLiteral("/nonexistent/file.bin"), MiB);
    QVERIFY(!body.openFile());
    QVERIFY(!body.errorString().isEmpty());
  }
};

QTEST_GUILESS_MAIN(UploadStreamingTest)
#include "tst_upload_streaming.moc"
