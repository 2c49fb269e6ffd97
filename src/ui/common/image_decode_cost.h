#pragma once

#include <QImageReader>
#include <QList>
#include <QSize>

#include <optional>

class QIODevice;

namespace pelmora {

// A JPEG's frame as its markers declare it, read up to the first scan.
struct JpegFrame {
  struct Component {
    int horizontalSampling = 1;
    int verticalSampling = 1;
  };
  QSize size;
  QList<Component> components;
  // Progressive and hierarchical files, and sequential ones whose first scan leaves a
  // component out, make libjpeg keep every coefficient of the whole picture, whatever
  // size it decodes to.
  bool keepsAllCoefficients = false;
};

// Reads the markers from the device's start; nothing when they declare no frame with a
// known height before the first scan.
std::optional<JpegFrame> readJpegFrame(QIODevice& device);

// A GIF's canvas (its logical screen), on which every frame is drawn.
std::optional<QSize> readGifCanvas(QIODevice& device);

// The bytes decoding the picture at `header` to `decodeSize` (its file orientation)
// takes at most, judged from the header alone, so a few bytes that declare a huge
// picture are refused before anything is decoded. Nothing when the header cannot tell.
std::optional<qint64> decodeBytes(QImageReader& reader, const QSize& header, const QSize& decodeSize);

}  // namespace pelmora
