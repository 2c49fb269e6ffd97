/*
 * Gathers the web addresses from the build's macros on the first call and hands out that same
 * constant object afterwards.
 */
#include "ui/settings/settings_links.h"

#include <QUrl>

namespace pelmora {

const MakerLinks& makerLinks() {
  static const MakerLinks links = [] {
    MakerLinks made{
        .homepage = QStringLiteral(PELMORA_HOMEPAGE_URL),
        .homepageHost = QStringLiteral(PELMORA_HOMEPAGE_HOST),
        .terms = QStringLiteral(PELMORA_TERMS_URL),
        .privacy = QStringLiteral(PELMORA_PRIVACY_URL),
        .feedback = QStringLiteral(PELMORA_FEEDBACK_URL),
        .uploadGuide = QStringLiteral(PELMORA_UPLOAD_GUIDE_URL),
    };
    // Runs after the homepage is set, since it derives from it; an empty homepage leaves the host
    // empty too.
    if (made.homepageHost.isEmpty()) made.homepageHost = QUrl(made.homepage).host();
    return made;
  }();
  return links;
}

}  // namespace pelmora
