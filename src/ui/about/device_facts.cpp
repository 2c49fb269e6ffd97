/*
 * Collects facts about the machine and its screens from Qt and sysconf, as plain values for the
 * information page. Nothing is cached, so each call reads the system anew.
 */
#include "ui/about/device_facts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

#include <unistd.h>

namespace pelmora {
namespace {

Json sizeJson(const QSizeF& size) { return Json{{"width", size.width()}, {"height", size.height()}}; }

}  // namespace

DeviceFacts readDeviceFacts() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure, which leaves memoryBytes at 0. The cast comes before the
  // multiplication so that it runs in 64 bits even where long is narrower: 4194304 pages of 4096
  // bytes give 17179869184.
  return DeviceFacts{
      .hostName = QSysInfo::machineHostName(),
      .osName = QSysInfo::productType(),
      .osVersion = QSysInfo::productVersion(),
      .kernel = QSysInfo::kernelType(),
      .kernelVersion = QSysInfo::kernelVersion(),
      .cpuArchitecture = QSysInfo::currentCpuArchitecture(),
      .memoryBytes = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0,
  };
}

QString displayLine(const DisplayFacts& display) {
  const Json line{
      {"id", display.id.toStdString()},
      {"name", display.name.toStdString()},
      {"size", sizeJson(display.size)},
      {"visiblePosition", Json{{"dx", display.visiblePosition.x()}, {"dy", display.visiblePosition.y()}}},
      {"visibleSize", sizeJson(display.visibleSize)},
      {"scaleFactor", display.scaleFactor},
  };
  return QString::fromStdString(line.dump());
}

std::vector<DisplayFacts> readDisplays() {
  std::vector<DisplayFacts> displays;
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) {
    const QScreen* screen = screens[i];
    // The id is just the position in the list, so it can change when screens come or go. Sizes are
    // in device-independent pixels, and the visible area leaves out space the window system
    // reserves, such as panels.
    displays.push_back(DisplayFacts{
        .id = QString::number(i),
        .name = screen->name(),
        .size = screen->geometry().size(),
        .visiblePosition = screen->availableGeometry().topLeft(),
        .visibleSize = screen->availableGeometry().size(),
        .scaleFactor = screen->devicePixelRatio(),
    });
  }
  return displays;
}

}  // namespace pelmora
