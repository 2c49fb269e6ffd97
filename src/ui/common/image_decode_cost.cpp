#include "ui/common/image_decode_cost.h"

#include <QFile>
#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

// The decoded picture and the scaled copy: the readers hand over 32-bit pixels (64-bit
// for 16-bit channels).
constexpr qint64 kMinBytesPerPixel = 4;
// libjpeg holds each 8 x 8 block's 64 coefficients as 16-bit values.
constexpr qint64 kBytesPerBlock = 64 * 2;
constexpr int kBlockSide = 8;
// Between the scans libjpeg's sequential decode keeps a few block rows per component:
// generously, two MCU rows of 16 lines each, at 16 bits a sample.
constexpr qint64 kRowBufferBytesPerColumn = 2 * 16 * 2;
// Application segments (EXIF, ICC profiles) come before the frame; a file with more
// segments than this before its first scan is no photo.
constexpr int kMaxSegmentsBeforeScan = 1024;

qint64 area(const QSize& size) { return qint64(size.width()) * qint64(size.height()); }

qint64 ceilDivide(qint64 value, qint64 divisor) { return (value + divisor - 1) / divisor; }
qint64 roundUp(qint64 value, qint64 multiple) { return ceilDivide(value, multiple) * multiple; }

std::optional<QByteArray> readExactly(QIODevice& device, qint64 count) {
  QByteArray bytes = device.read(count);
  if (bytes.size() != count) return std::nullopt;
  return bytes;
}

std::optional<JpegFrame> frameOf(quint8 marker, const QByteArray& body) {
  if (body.size() < 6) return std::nullopt;
  const auto* data = reinterpret_cast<const uchar*>(body.constData());
  JpegFrame frame;
  frame.size = QSize(qFromBigEndian<quint16>(data + 3), qFromBigEndian<quint16>(data + 1));
  const int count = data[5];
  if (count == 0 || body.size() < 6 + 3 * count) return std::nullopt;
  for (int i = 0; i < count; ++i) {
    const uchar sampling = data[6 + 3 * i + 1];
    const JpegFrame::Component component{std::max(1, sampling >> 4), std::max(1, sampling & 0x0f)};
    frame.components << component;
  }
  // Only baseline, extended sequential and arithmetic sequential frames decode a block
  // row at a time.
  frame.keepsAllCoefficients = !(marker == 0xc0 || marker == 0xc1 || marker == 0xc9);
  return frame;
}

bool isFrameMarker(quint8 marker) {
  // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) share the range.
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// libjpeg's own scaling, as Qt's JPEG reader picks it: the smallest M/8 (M = 1..8)
// that still gives at least the wanted size.
QSize jpegOutputSize(const QSize& header, const QSize& decodeSize) {
  if (decodeSize == header || decodeSize.isEmpty()) return header;
  const double factor = std::min(double(header.width()) / decodeSize.width(), double(header.height()) / decodeSize.height());
  const int eighths = std::clamp(int(std::ceil(kBlockSide / factor)), 1, kBlockSide);
  return {int(ceilDivide(qint64(header.width()) * eighths, kBlockSide)),
          int(ceilDivide(qint64(header.height()) * eighths, kBlockSide))};
}

// The copy a decoded picture is scaled into, when it is.
qint64 scaledCopyBytes(const QSize& header, const QSize& decodeSize) {
  return decodeSize == header ? 0 : area(decodeSize) * kMinBytesPerPixel;
}

qint64 jpegDecodeBytes(const JpegFrame& frame, const QSize& decodeSize) {
  qint64 bytes = area(jpegOutputSize(frame.size, decodeSize)) * kMinBytesPerPixel + scaledCopyBytes(frame.size, decodeSize);
  bytes += qint64(frame.size.width()) * frame.components.size() * kRowBufferBytesPerColumn;
  if (!frame.keepsAllCoefficients) return bytes;
  int maxHorizontal = 1;
  int maxVertical = 1;
  for (const auto& component : frame.components) {
    maxHorizontal = std::max(maxHorizontal, component.horizontalSampling);
    maxVertical = std::max(maxVertical, component.verticalSampling);
  }
  for (const auto& component : frame.components) {
    const qint64 columns = ceilDivide(qint64(frame.size.width()) * component.horizontalSampling, qint64(maxHorizontal) * kBlockSide);
    const qint64 rows = ceilDivide(qint64(frame.size.height()) * component.verticalSampling, qint64(maxVertical) * kBlockSide);
    bytes += roundUp(columns, component.horizontalSampling) * roundUp(rows, component.verticalSampling) * kBytesPerBlock;
  }
  return bytes;
}

qint64 bytesPerPixel(QImage::Format format) {
  if (format == QImage::Format_Invalid) return kMinBytesPerPixel;
  return std::max(kMinBytesPerPixel, qint64(QImage::toPixelFormat(format).bitsPerPixel() / 8));
}

}  // namespace

std::optional<JpegFrame> readJpegFrame(QIODevice& device) {
  const auto start = readExactly(device, 2);
  if (!start || *start != QByteArray::fromHex("ffd8")) return std::nullopt;
  std::optional<JpegFrame> frame;
  for (int segments = 0; segments < kMaxSegmentsBeforeScan; ++segments) {
    // A marker is 0xFF, any number of 0xFF fill bytes, then its code.
    char byte = 0;
    if (!device.getChar(&byte) || quint8(byte) != 0xff) return std::nullopt;
    while (quint8(byte) == 0xff) {
      if (!device.getChar(&byte)) return std::nullopt;
    }
    const quint8 marker = quint8(byte);
    if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) continue;
    if (marker == 0xd9) return std::nullopt;
    const auto lengthBytes = readExactly(device, 2);
    if (!lengthBytes) return std::nullopt;
    const int length = qFromBigEndian<quint16>(lengthBytes->constData());
    if (length < 2) return std::nullopt;
    if (isFrameMarker(marker) || marker == 0xda) {
      const auto body = readExactly(device, length - 2);
      if (!body) return std::nullopt;
      if (marker != 0xda) {
        if (frame) return std::nullopt;  // one frame before the first scan
        frame = frameOf(marker, *body);
        if (!frame) return std::nullopt;
        continue;
      }
      // A height of 0 is given later by a DNL marker: no header to judge by.
      if (!frame || frame->size.isEmpty() || body->isEmpty()) return std::nullopt;
      if (quint8(body->at(0)) < frame->components.size()) frame->keepsAllCoefficients = true;
      return frame;
    }
    if (!device.seek(device.pos() + length - 2)) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<QSize> readGifCanvas(QIODevice& device) {
  const auto header = readExactly(device, 10);
  if (!header || !(header->startsWith("GIF87a") || header->startsWith("GIF89a"))) return std::nullopt;
  const auto* data = reinterpret_cast<const uchar*>(header->constData());
  return QSize(qFromLittleEndian<quint16>(data + 6), qFromLittleEndian<quint16>(data + 8));
}

std::optional<qint64> decodeBytes(QImageReader& reader, const QSize& header, const QSize& decodeSize) {
  const QByteArray format = reader.format();
  if (format == "jpeg" || format == "jpg") {
    QFile file(reader.fileName());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto frame = readJpegFrame(file);
    if (!frame || frame->size != header) return std::nullopt;
    return jpegDecodeBytes(*frame, decodeSize);
  }
  // Qt tells the first frame's size, but draws it on the whole canvas the file declares.
  if (format == "gif") {
    QFile file(reader.fileName());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto canvas = readGifCanvas(file);
    if (!canvas) return std::nullopt;
    const QSize drawn = canvas->expandedTo(header);
    return area(drawn) * kMinBytesPerPixel + scaledCopyBytes(drawn, decodeSize);
  }
  // Vector pictures are drawn straight at the scaled size.
  if (format == "svg" || format == "svgz") return area(decodeSize) * kMinBytesPerPixel;
  // Every other reader decodes the whole picture, then it is scaled.
  return area(header) * bytesPerPixel(reader.imageFormat()) + scaledCopyBytes(header, decodeSize);
}

}  // namespace pelmora
