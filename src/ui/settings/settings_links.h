#pragma once

#include <QString>

namespace pelmora {

// The maker's web pages the screens link to, as the build names them (the
// PELMORA_*_URL options). A link whose address is empty is not shown: a build
// names only the pages its maker publishes.
struct MakerLinks {
  QString homepage;
  // The home page as the about page writes it; its address's host unless the build
  // names it (PELMORA_HOMEPAGE_HOST).
  QString homepageHost;
  QString terms;
  QString privacy;
  QString feedback;
  // The help page of the send tab's hidden devices.
  QString uploadGuide;
};

const MakerLinks& makerLinks();

}  // namespace pelmora
