#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// The send screens' counted texts and the PIN field's filter, for the views; holds no
// state.
class SendTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE static QString summaryStats(double totalBytes, double durationMs);
  Q_INVOKABLE static QString uploadedCount(int n);
  Q_INVOKABLE static QString failedCount(int n);
  Q_INVOKABLE static QString moreFiles(int n);
  Q_INVOKABLE static QString moreFilesLink(int n);
  // The text's double angle arrows turned to point along the reading direction: the
  // fonts carry no mirrored form of them, so right-to-left text would point backwards.
  Q_INVOKABLE static QString pointingForward(const QString& text, bool rightToLeft);
  // The text with everything but the digits 0-9 taken out.
  Q_INVOKABLE static QString digitsOnly(const QString& text);
};

}  // namespace pelmora
