#pragma once

#include "core/models/json_codec.h"

#include <QPointF>
#include <QSizeF>

#include <vector>

namespace pelmora {

// What the information page tells about this machine. Deliberately nothing that
// identifies it beyond its name: no machine id, boot id, hardware address or serial
// number, since "copy" puts this into bug reports.
struct DeviceFacts {
  QString hostName = {};
  QString osName = {};
  QString osVersion = {};
  QString kernel = {};
  QString kernelVersion = {};
  QString cpuArchitecture = {};
  qint64 memoryBytes = 0;

  friend bool operator==(const DeviceFacts&, const DeviceFacts&) = default;
};

template <>
struct RecordTraits<DeviceFacts> {
  static constexpr const char* name = "DeviceFacts";
  static auto fields() {
    using D = DeviceFacts;
    return std::make_tuple(field("hostName", &D::hostName), field("osName", &D::osName),
                           field("osVersion", &D::osVersion), field("kernel", &D::kernel),
                           field("kernelVersion", &D::kernelVersion), field("cpuArchitecture", &D::cpuArchitecture),
                           field("memoryBytes", &D::memoryBytes));
  }
};

DeviceFacts readDeviceFacts();

// One display as the information page lists it.
struct DisplayFacts {
  QString id = {};
  QString name = {};
  QSizeF size = {};
  QPointF visiblePosition = {};
  QSizeF visibleSize = {};
  qreal scaleFactor = 1;
};

// {"id", "name", "size", "visiblePosition", "visibleSize", "scaleFactor"} as one line.
QString displayLine(const DisplayFacts& display);
// The screens the window system reports, in its order.
std::vector<DisplayFacts> readDisplays();

}  // namespace pelmora
