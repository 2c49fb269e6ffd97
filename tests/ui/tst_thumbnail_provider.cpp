/*
 * Runs the thumbnail provider on picture files made at run time in a temporary directory. The
 * helpers at the top assemble PNG and EXIF bytes by hand, which gives a header claiming a huge
 * picture and a JPEG that must be turned. initTestCase writes the two shared pictures before the
 * other tests run, and tests that need a bad file add their own. Most tests call requestImage
 * directly with an id cut from sourceOf; the last one loads through a QML engine. The providers
 * share one image cache.
 */
#include "qml_test_support.h"
#include "ui/common/thumbnail_provider.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace pelmora;

namespace {

// PNG's chunk checksum, so a forged header still passes the decoder's own check.
quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFU;
  for (const char byte : data) {
    // The cast keeps a byte such as 0x89 from being sign-extended into the upper 24 bits where
    // char is signed.
    crc ^= quint8(byte);
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

QByteArray bigEndian32(quint32 value) {
  QByteArray bytes(4, Qt::Uninitialized);
  qToBigEndian(value, bytes.data());
  return bytes;
}

// The length counts the data alone, while the checksum covers type and data. IHDR with its 13
// bytes gets length 13; IEND gets 0 and still carries a checksum.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
  return bigEndian32(quint32(data.size())) + type + data + bigEndian32(crc32(type + data));
}

// A well-formed PNG header for a picture of that size, followed by pixel data that
// would not decode.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
  QByteArray ihdr = bigEndian32(width) + bigEndian32(height);
  ihdr += QByteArray::fromHex("0806000000");  // 8 bits, RGBA, deflate, no filter, no interlace
  return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr) +
         pngChunk("IDAT", QByteArray(64, 'x')) + pngChunk("IEND", {});
}

// An EXIF block that says: turn 90 degrees clockwise to show (orientation 6).
QByteArray exifOrientation6() {
  const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008") + QByteArray::fromHex("0001") +
                          QByteArray::fromHex("011200030000000100060000") + QByteArray::fromHex("00000000");
  // The explicit 6 keeps the two null bytes, at which a plain C string would end.
  const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment = QByteArray::fromHex("ffe1");
  // A JPEG segment length counts its own two bytes but not the marker: 6 + 26 bytes of body give
  // 34, stored as 00 22.
  segment += char((body.size() + 2) >> 8);
  segment += char((body.size() + 2) & 0xff);
  return segment + body;
}

// A failed check returns from this helper only; the test is marked failed but its caller runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

bool reddish(QRgb pixel) { return qRed(pixel) > 200 && qBlue(pixel) < 60; }
bool bluish(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 60; }

}  // namespace

class TestThumbnailProvider : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // A landscape photo, red on the left, blue on the right, stored with orientation 6.
    QImage photo(3000, 2000, QImage::Format_RGB32);
    QPainter painter(&photo);
    painter.fillRect(0, 0, 1500, 2000, Qt::red);
    painter.fillRect(1500, 0, 1500, 2000, Qt::blue);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(photo.save(&buffer, "JPEG", 90));
    // The EXIF segment goes right behind the two-byte start marker, ahead of the segments the
    // encoder wrote.
    writeFile(path("photo.jpg"), jpeg.left(2) + exifOrientation6() + jpeg.mid(2));

    QImage tiny(10, 6, QImage::Format_ARGB32);
    tiny.fill(Qt::green);
    QVERIFY(tiny.save(path("tiny.png")));
  }

  // Decoded at the requested width, turned upright: the left half is now the top.
  void decodesALargeJpegScaledAndTurned() {
    ThumbnailProvider provider(cache_);
    QSize original;
    // Height 0 leaves the height to the aspect ratio. The width counts after turning: 200 x 3000 /
    // 2000 = 300.
    const QImage image = provider.requestImage(idOf(path("photo.jpg")), &original, QSize(200, 0));
    QCOMPARE(original, QSize(2000, 3000));
    QCOMPARE(image.size(), QSize(200, 300));
    QVERIFY(reddish(image.pixel(100, 40)));
    QVERIFY(bluish(image.pixel(100, 260)));
    QVERIFY(!provider.failureOf(path("photo.jpg")));
  }

  void neverEnlargesASmallPicture() {
    ThumbnailProvider provider(cache_);
    QSize original;
    const QImage image = provider.requestImage(idOf(path("tiny.png")), &original, QSize(256, 0));
    QCOMPARE(original, QSize(10, 6));
    QCOMPARE(image.size(), QSize(10, 6));
  }

  // A failure is remembered per file and version: the file is not read again until a
  // new version names it.
  void remembersABrokenFile() {
    ThumbnailProvider provider(cache_);
    const QString broken = path("broken.png");
    writeFile(broken, QByteArray("\x89PNG this is not a picture", 25));
    QVERIFY(provider.requestImage(idOf(broken, "v1"), nullptr, QSize(128, 0)).isNull());
    QVERIFY(provider.failureOf(broken, QStringLiteral("v1")));
    // copy does not overwrite, so the broken file goes first. The path then holds a good picture,
    // and a null result for v1 can only come from the remembered failure.
    QFile::remove(broken);
    QVERIFY(QFile::copy(path("tiny.png"), broken));
    QVERIFY(provider.requestImage(idOf(broken, "v1"), nullptr, QSize(128, 0)).isNull());
    QCOMPARE(provider.requestImage(idOf(broken, "v2"), nullptr, QSize(128, 0)).size(), QSize(10, 6));
  }

  void refusesAnEmptyFile() {
    ThumbnailProvider provider(cache_);
    writeFile(path("empty.jpg"), {});
    QVERIFY(provider.requestImage(idOf(path("empty.jpg")), nullptr, QSize(128, 0)).isNull());
    QCOMPARE(provider.failureOf(path("empty.jpg")), ThumbnailFailure::empty);
  }

  // 30000 x 30000 would take 3.6 GB: refused from its header, never decoded.
  void refusesAPictureAboveTheAllocationLimit() {
    ThumbnailProvider provider(cache_);
    writeFile(path("huge.png"), pngHeaderOnly(30000, 30000));
    QSize original;
    QVERIFY(provider.requestImage(idOf(path("huge.png")), &original, QSize(128, 0)).isNull());
    QCOMPARE(original, QSize(30000, 30000));
    QCOMPARE(provider.failureOf(path("huge.png")), ThumbnailFailure::tooLarge);
  }

  void rejectsAnIdItDidNotMake() {
    ThumbnailProvider provider(cache_);
    QVERIFY(provider.requestImage(QStringLiteral("../etc/passwd"), nullptr, QSize(128, 0)).isNull());
    QVERIFY(provider.requestImage(QString(), nullptr, QSize()).isNull());
  }

  // The cache drops the least recently used image once over its capacity.
  void cacheKeepsToItsCapacity() {
    ImageCache cache(3 * 100 * 100 * 4);
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    cache.insert(QStringLiteral("a"), image);
    cache.insert(QStringLiteral("b"), image);
    cache.insert(QStringLiteral("c"), image);
    // Looking a up counts as a use, which leaves b the oldest. The three images fill the 120000
    // bytes exactly at 40000 each, so d pushes b out.
    QVERIFY(cache.find(QStringLiteral("a")));
    cache.insert(QStringLiteral("d"), image);
    QVERIFY(cache.find(QStringLiteral("a")));
    QVERIFY(!cache.find(QStringLiteral("b")));
    QCOMPARE(cache.bytes(), qint64(3 * 100 * 100 * 4));
    // At 4000000 bytes this exceeds the whole capacity, so it is not stored and the three others
    // stay.
    cache.insert(QStringLiteral("huge"), QImage(1000, 1000, QImage::Format_ARGB32));
    QVERIFY(!cache.find(QStringLiteral("huge")));
    QCOMPARE(cache.count(), 3);
  }

  // Through Qt Quick: an asynchronous Image decodes on the loader thread, scaled.
  void servesAnAsynchronousImage() {
    QQmlEngine engine;
    // The engine takes ownership of the provider.
    engine.addImageProvider(QLatin1String(ThumbnailProvider::kProviderId), new ThumbnailProvider(cache_));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nImage { asynchronous: true; sourceSize.width: 120 }",
                      QUrl(QStringLiteral("thumbnail.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("source"), ThumbnailProvider::sourceOf(path("photo.jpg"), QStringLiteral("x"))}}));
    QVERIFY2(object, qPrintable(component.errorString()));
    QTRY_COMPARE(object->property("status").toInt(), 1);  // Image.Ready
    auto* item = qobject_cast<QQuickItem*>(object.get());
    // 120 x 3000 / 2000 = 180: the item takes its implicit size from the turned, scaled picture.
    QCOMPARE(QSizeF(item->implicitWidth(), item->implicitHeight()), QSizeF(120, 180));
  }

 private:
  QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

  // Gives the bare id that the engine would pass to requestImage: without scheme and authority the
  // URL is a slash and the id, and mid(1) drops the slash.
  static QString idOf(const QString& file, const char* version = "") {
    const QUrl url = ThumbnailProvider::sourceOf(file, QLatin1String(version));
    return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
  }

  QTemporaryDir dir_;
  std::shared_ptr<ImageCache> cache_ = std::make_shared<ImageCache>();
};

PELMORA_QML_TEST_MAIN(TestThumbnailProvider)
#include "tst_thumbnail_provider.moc"
