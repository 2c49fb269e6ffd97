/*
 * Turns a screen's pixel ratio into the address of one of three icon sizes.
 */
#include "ui/about/about_icon.h"

namespace pelmora {
namespace {

constexpr qreal kLogicalSize = 256;

}  // namespace

int aboutIconSize(qreal devicePixelRatio) {
  const qreal pixels = kLogicalSize * devicePixelRatio;
  // A ratio of 1.25 needs 320 pixels and so gets 512.
  if (pixels <= 256) return 256;
  if (pixels > 512) return 1024;
  return 512;
}

QString aboutIconAsset(qreal devicePixelRatio) {
  return QStringLiteral("qrc:/pelmora/about/app_icon-%1.png").arg(aboutIconSize(devicePixelRatio));
}

}  // namespace pelmora
