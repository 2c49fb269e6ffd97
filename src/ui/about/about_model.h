#pragma once

#include "ui/about/licences_model.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace pelmora {

class UiHost;

struct AboutModelDependencies {
  UiHost& host;
  // QCoreApplication::applicationVersion; empty while unknown.
  QString version;
  // Today's date, read each time the page is built.
  std::function<QDate()> today = [] { return QDate::currentDate(); };
  // Opens an address in the browser; the result is not used.
  std::function<void(const QUrl&)> openUrl;
};

// The about page: the version, the icon for the screen, the year of the ownership
// line, the maker's addresses (a link without an address is not shown) and the
// licences page.
class AboutModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application builds the about page's model")
  Q_PROPERTY(QString version READ version CONSTANT FINAL)
  Q_PROPERTY(QString homepageUrl READ homepageUrl CONSTANT FINAL)
  Q_PROPERTY(QString homepageHost READ homepageHost CONSTANT FINAL)
  Q_PROPERTY(QString termsUrl READ termsUrl CONSTANT FINAL)
  Q_PROPERTY(QString privacyUrl READ privacyUrl CONSTANT FINAL)

 public:
  explicit AboutModel(AboutModelDependencies dependencies, QObject* parent = nullptr);

  QString version() const { return dependencies_.version; }
  static QString homepageUrl();
  static QString homepageHost();
  static QString termsUrl();
  static QString privacyUrl();

  Q_INVOKABLE QString iconSource(qreal devicePixelRatio) const;
  // Plain digits in every language.
  Q_INVOKABLE QString yearText() const;
  Q_INVOKABLE void openUrl(const QString& url) const;
  Q_INVOKABLE void openLicences();

 private:
  AboutModelDependencies dependencies_;
  LicencesModel licences_;
};

}  // namespace pelmora
