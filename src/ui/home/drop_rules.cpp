/*
 * Decides from a drag's formats and URLs whether the window offers to copy it.
 */
#include "ui/home/drop_rules.h"

#include <algorithm>

namespace pelmora {

bool offersCopyFor(const QStringList& formats, const QList<QUrl>& urls) {
  // Tested first, because a drag of our own may carry local files too and would pass the checks
  // below.
  if (formats.contains(QLatin1String(kOwnDragMimeType))) return false;
  if (!formats.contains(QLatin1String(kFileUriMimeType)) || urls.isEmpty()) return false;
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace pelmora
