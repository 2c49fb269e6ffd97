#pragma once

#include "ui/settings/port_discovery_form.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace pelmora {

class FirewallRules;
class SettingsService;

// The port and discovery dialog's private copy of the settings. Nothing is stored
// before a confirm that every checked field passes; then all seven values go to the
// store in one write. A field that fails keeps its text and shows its error.
class PortDiscoveryDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The settings page opens the dialog over its settings")
  Q_PROPERTY(QString portText READ portText WRITE setPortText NOTIFY fieldsChanged FINAL)
  Q_PROPERTY(QString multicastText READ multicastText WRITE setMulticastText NOTIFY fieldsChanged FINAL)
  Q_PROPERTY(QString scanIpRangeText READ scanIpRangeText WRITE setScanIpRangeText NOTIFY fieldsChanged FINAL)
  Q_PROPERTY(bool multicastScan READ multicastScan WRITE setMulticastScan NOTIFY fieldsChanged FINAL)
  Q_PROPERTY(bool mdnsScan READ mdnsScan WRITE setMdnsScan NOTIFY fieldsChanged FINAL)
  Q_PROPERTY(bool fullNetScan READ fullNetScan WRITE setFullNetScan NOTIFY fieldsChanged FINAL)
  Q_PROPERTY(QString portError READ portError NOTIFY errorsChanged FINAL)
  Q_PROPERTY(QString multicastError READ multicastError NOTIFY errorsChanged FINAL)
  Q_PROPERTY(QString scanIpRangeError READ scanIpRangeError NOTIFY errorsChanged FINAL)

 public:
  // `firewall` may be null where the system has no firewall commands.
  PortDiscoveryDialogModel(SettingsService& settings, FirewallRules* firewall, QObject* parent = nullptr);

  QString portText() const { return fields_.portText; }
  QString multicastText() const { return fields_.multicastText; }
  QString scanIpRangeText() const { return fields_.scanIpRangeText; }
  bool multicastScan() const { return fields_.multicastScan; }
  bool mdnsScan() const { return fields_.mdnsScan; }
  bool fullNetScan() const { return fields_.fullNetScan; }
  void setPortText(const QString& text);
  void setMulticastText(const QString& text);
  void setScanIpRangeText(const QString& text);
  void setMulticastScan(bool on);
  void setMdnsScan(bool on);
  void setFullNetScan(bool on);

  QString portError() const;
  QString multicastError() const;
  QString scanIpRangeError() const;

  // Stores and announces `accepted` with the stored port; false while a field fails
  // or the store could not be written (the dialog then stays open as typed).
  Q_INVOKABLE bool submit();
  // Opens the firewall for the ports as typed now; the outcome comes as `firewallDone`.
  Q_INVOKABLE void addFirewallRules();
  QCoro::Task<> runAddFirewallRules();

 signals:
  void fieldsChanged();
  void errorsChanged();
  void accepted(int port);
  void storeFailed(const QString& reason);
  // Not for a field's error, which shows under the field.
  void firewallDone(const QString& text, const QString& output);

 private:
  template <class Change>
  void edit(Change change);

  SettingsService& settings_;
  FirewallRules* firewall_;
  PortDiscoveryFields fields_;
  PortDiscoveryErrors errors_;
};

}  // namespace pelmora
