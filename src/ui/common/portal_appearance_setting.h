#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

namespace pelmora {

// One key of the desktop portal's "org.freedesktop.appearance" settings: asked once
// without waiting, then followed through SettingChanged. Nothing is reported while no
// portal answers.
class PortalAppearanceSetting : public QObject {
  Q_OBJECT

 public:
  PortalAppearanceSetting(QDBusConnection bus, QString key, QObject* parent = nullptr);

  // The value now, waiting at most `timeoutMs`; invalid when no portal holds it.
  static QVariant readNow(QDBusConnection bus, const QString& key, int timeoutMs);

 signals:
  // The value itself, out of the variants the portal wraps it in.
  void valueChanged(const QVariant& value);

 private slots:
  void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  QDBusConnection bus_;
  QString key_;
};

}  // namespace pelmora
