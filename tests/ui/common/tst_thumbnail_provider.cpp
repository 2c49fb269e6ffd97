#include "../qml_test_support.h"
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
    crc ^= quint8(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

QByteArray bigEndian32(quint32 value) {
  QByteArray bytes(4, Qt::Uninitialized);
  qToBigEndian(value, bytes.data());
  return bytes;
}

QByteArray bigEndian16(quint16 value) {
  QByteArray bytes(2, Qt::Uninitialized);
  qToBigEndian(value, bytes.data());
  return bytes;
}

QByteArray littleEndian16(quint16 value) {
  QByteArray bytes(2, Qt::Uninitialized);
  qToLittleEndian(value, bytes.data());
  return bytes;
}

QByteArray jpegSegment(quint8 marker, const QByteArray& body) {
  return QByteArray(1, char(0xff)) + char(marker) + bigEndian16(quint16(body.size() + 2)) + body;
}

enum class JpegKind { baseline, progressive };

// A JPEG of a few hundred bytes that declares a picture of that size: real tables, the
// first scan over `scanned` components (all when 0), and a few blocks of data.
QByteArray jpegDeclaring(quint16 width, quint16 height, int components, JpegKind kind, int scanned = 0) {
  const bool progressive = kind == JpegKind::progressive;
  if (scanned == 0) scanned = components;
  QByteArray file = QByteArray::fromHex("ffd8");
  file += jpegSegment(0xdb, QByteArray(1, 0) + QByteArray(64, 1));
  QByteArray frame = QByteArray(1, 8) + bigEndian16(height) + bigEndian16(width) + char(components);
  for (int c = 0; c < components; ++c) frame += QByteArray(1, char(c + 1)) + char(0x11) + char(0);
  file += jpegSegment(progressive ? 0xc2 : 0xc0, frame);
  QByteArray oneCode(16, 0);
  oneCode[0] = 1;
  file += jpegSegment(0xc4, QByteArray(1, 0x00) + oneCode + QByteArray(1, 0));  // DC table 0
  file += jpegSegment(0xc4, QByteArray(1, 0x10) + oneCode + QByteArray(1, 0));  // AC table 0
  QByteArray scan(1, char(scanned));
  for (int c = 0; c < scanned; ++c) scan += QByteArray(1, char(c + 1)) + char(0);
  scan += QByteArray(1, 0) + char(progressive ? 0 : 63) + char(0);
  file += jpegSegment(0xda, scan);
  return file + QByteArray(64, 0) + QByteArray::fromHex("ffd9");
}

// A GIF of `frames` one-pixel frames on a canvas of that size.
QByteArray gifOfFrames(quint16 width, quint16 height, int frames) {
  QByteArray file("GIF89a");
  file += littleEndian16(width) + littleEndian16(height) + char(0x80) + char(0) + char(0);
  file += QByteArray::fromHex("000000ffffff");  // two colours
  const QByteArray frame = char(0x2c) + littleEndian16(0) + littleEndian16(0) + littleEndian16(1) +
                           littleEndian16(1) + char(0) + QByteArray::fromHex("0202440100");
  return file + frame.repeated(frames) + char(0x3b);
}

// Ten entities of ten each, nine deep: 10^10 characters once expanded.
QByteArray svgOfNestedEntities() {
  QByteArray svg = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY a \"aaaaaaaaaa\">\n";
  for (char name = 'b'; name <= 'j'; ++name) {
    svg += QByteArray("<!ENTITY ") + name + " \"" + (QByteArray("&") + char(name - 1) + ";").repeated(10) + "\">\n";
  }
  return svg + "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><text>&j;</text></svg>\n";
}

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
  const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment = QByteArray::fromHex("ffe1");
  segment += char((body.size() + 2) >> 8);
  segment += char((body.size() + 2) & 0xff);
  return segment + body;
}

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
    writeFile(path("photo.jpg"), jpeg.left(2) + exifOrientation6() + jpeg.mid(2));

    QImage tiny(10, 6, QImage::Format_ARGB32);
    tiny.fill(Qt::green);
    QVERIFY(tiny.save(path("tiny.png")));

    QImageWriter progressive(path("progressive.jpg"), "jpeg");
    progressive.setProgressiveScanWrite(true);
    QVERIFY(progressive.write(photo));
    writeFile(path("frames.gif"), gifOfFrames(1000, 1000, 10000));
  }

  // Decoded at the requested width, turned upright: the left half is now the top.
  void decodesALargeJpegScaledAndTurned() {
    ThumbnailProvider provider(cache_);
    QSize original;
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
  void refusesAPictureAboveTheDecodeBudget() {
    ThumbnailProvider provider(cache_);
    writeFile(path("huge.png"), pngHeaderOnly(30000, 30000));
    QSize original;
    QVERIFY(provider.requestImage(idOf(path("huge.png")), &original, QSize(128, 0)).isNull());
    QCOMPARE(original, QSize(30000, 30000));
    QCOMPARE(provider.failureOf(path("huge.png")), ThumbnailFailure::tooLarge);
  }

  // Files of a few hundred bytes whose decode would take from hundreds of megabytes to
  // gigabytes: refused from their headers, with the broken-image icon as for any file
  // that gives no picture. Those past the largest side libjpeg reads are unreadable.
  void refusesImageBombs_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("failure");
    const auto tooLarge = int(ThumbnailFailure::tooLarge);
    const auto unreadable = int(ThumbnailFailure::unreadable);
    QTest::newRow("progressive JPEG 16000 x 16000")
        << jpegDeclaring(16000, 16000, 1, JpegKind::progressive) << "jpg" << tooLarge;
    QTest::newRow("progressive JPEG 12000 x 12000 in colour")
        << jpegDeclaring(12000, 12000, 3, JpegKind::progressive) << "jpg" << tooLarge;
    QTest::newRow("progressive JPEG 65500 x 65500")
        << jpegDeclaring(65500, 65500, 1, JpegKind::progressive) << "jpg" << tooLarge;
    QTest::newRow("progressive JPEG 65535 x 65535")
        << jpegDeclaring(65535, 65535, 1, JpegKind::progressive) << "jpg" << unreadable;
    // Scaled to an eighth by libjpeg, still 8188 x 8188 in memory.
    QTest::newRow("baseline JPEG 65500 x 65500")
        << jpegDeclaring(65500, 65500, 3, JpegKind::baseline) << "jpg" << tooLarge;
    QTest::newRow("baseline JPEG 65535 x 65535")
        << jpegDeclaring(65535, 65535, 3, JpegKind::baseline) << "jpg" << unreadable;
    // Its components come scan by scan, so libjpeg buffers the whole picture.
    QTest::newRow("sequential JPEG 8000 x 8000 scanned by component")
        << jpegDeclaring(8000, 8000, 3, JpegKind::baseline, 1) << "jpg" << tooLarge;
    QTest::newRow("PNG 50000 x 50000") << pngHeaderOnly(50000, 50000) << "png" << tooLarge;
    QTest::newRow("GIF of 10000 frames on 20000 x 20000")
        << gifOfFrames(20000, 20000, 10000) << "gif" << tooLarge;
    QTest::newRow("SVG of nested entities") << svgOfNestedEntities() << "svg" << unreadable;
  }

  void refusesImageBombs() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(int, failure);
    QVERIFY(bytes.size() < 160'000);
    const QString bomb = dir_.filePath(QStringLiteral("bomb-%1.%2").arg(QTest::currentDataTag(), suffix));
    writeFile(bomb, bytes);
    ThumbnailProvider provider(cache_);
    QVERIFY(provider.requestImage(idOf(bomb), nullptr, QSize(256, 0)).isNull());
    QCOMPARE(provider.failureOf(bomb), ThumbnailFailure(failure));
  }

  // Within the budget the same readers decode: a real progressive photo, and a GIF of
  // 10000 frames, of which a thumbnail shows the first.
  void decodesPicturesWithinTheBudget_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("thumbnail");
    QTest::newRow("progressive JPEG 3000 x 2000") << path("progressive.jpg") << QSize(256, 171);
    QTest::newRow("GIF of 10000 frames") << path("frames.gif") << QSize(256, 256);
  }

  void decodesPicturesWithinTheBudget() {
    QFETCH(QString, file);
    QFETCH(QSize, thumbnail);
    ThumbnailProvider provider(cache_);
    const QImage image = provider.requestImage(idOf(file), nullptr, QSize(256, 0));
    QCOMPARE(image.size(), thumbnail);
    QVERIFY(!provider.failureOf(file));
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
    QVERIFY(cache.find(QStringLiteral("a")));
    cache.insert(QStringLiteral("d"), image);
    QVERIFY(cache.find(QStringLiteral("a")));
    QVERIFY(!cache.find(QStringLiteral("b")));
    QCOMPARE(cache.bytes(), qint64(3 * 100 * 100 * 4));
    cache.insert(QStringLiteral("huge"), QImage(1000, 1000, QImage::Format_ARGB32));
    QVERIFY(!cache.find(QStringLiteral("huge")));
    QCOMPARE(cache.count(), 3);
  }

  // Through Qt Quick: an asynchronous Image decodes on the loader thread, scaled.
  void servesAnAsynchronousImage() {
    QQmlEngine engine;
    engine.addImageProvider(QLatin1String(ThumbnailProvider::kProviderId), new ThumbnailProvider(cache_));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nImage { asynchronous: true; sourceSize.width: 120 }",
                      QUrl(QStringLiteral("thumbnail.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("source"), ThumbnailProvider::sourceOf(path("photo.jpg"), QStringLiteral("x"))}}));
    QVERIFY2(object, qPrintable(component.errorString()));
    QTRY_COMPARE(object->property("status").toInt(), 1);  // Image.Ready
    auto* item = qobject_cast<QQuickItem*>(object.get());
    QCOMPARE(QSizeF(item->implicitWidth(), item->implicitHeight()), QSizeF(120, 180));
  }

 private:
  QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

  static QString idOf(const QString& file, const char* version = "") {
    const QUrl url = ThumbnailProvider::sourceOf(file, QLatin1String(version));
    return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
  }

  QTemporaryDir dir_;
  std::shared_ptr<ImageCache> cache_ = std::make_shared<ImageCache>();
};

PELMORA_QML_TEST_MAIN(TestThumbnailProvider)
#include "tst_thumbnail_provider.moc"
