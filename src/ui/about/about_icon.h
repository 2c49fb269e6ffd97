#pragma once

#include <QString>

namespace pelmora {

// The about page's icon is drawn 256 logical pixels wide; the asset is the smallest of
// 256, 512 and 1024 pixels that stays sharp at the screen's device pixel ratio.
int aboutIconSize(qreal devicePixelRatio);
// The asset's resource address, "qrc:/pelmora/about/app_icon-<size>.png".
QString aboutIconAsset(qreal devicePixelRatio);

}  // namespace pelmora
