/*
 * Feeds the about page from the dependencies handed in and the shared maker links, and passes its
 * actions on: addresses go to the openUrl callback, the licences page to the host.
 */
#include "ui/about/about_model.h"

#include "ui/about/about_icon.h"
#include "ui/common/ui_host.h"
#include "ui/common/view_url.h"
#include "ui/settings/settings_links.h"

#include <QUrl>

namespace pelmora {

AboutModel::AboutModel(AboutModelDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

QString AboutModel::homepageUrl() { return makerLinks().homepage; }
QString AboutModel::homepageHost() { return makerLinks().homepageHost; }
QString AboutModel::termsUrl() { return makerLinks().terms; }
QString AboutModel::privacyUrl() { return makerLinks().privacy; }

QString AboutModel::iconSource(qreal devicePixelRatio) const { return aboutIconAsset(devicePixelRatio); }

QString AboutModel::yearText() const { return QString::number(dependencies_.today().year()); }

void AboutModel::openUrl(const QString& url) const {
  // Calling an empty std::function would throw, so a missing callback makes this a no-op.
  if (url.isEmpty() || !dependencies_.openUrl) return;
  dependencies_.openUrl(QUrl(url));
}

void AboutModel::openLicences() {
  // The page gets plain pointers to a member of this model and to the host, so both must outlive
  // it.
  dependencies_.host.open(UiHost::Page, viewUrl(u"LicencesPage.qml"),
                          {{QStringLiteral("model"), QVariant::fromValue(&licences_)},
                           {QStringLiteral("host"), QVariant::fromValue(&dependencies_.host)}});
}

}  // namespace pelmora
