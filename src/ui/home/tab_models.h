#pragma once

#include "ui/about/about_model.h"
#include "ui/devices/devices_tab_model.h"
#include "ui/inbox/inbox_model.h"
#include "ui/send/send_tab_model.h"
#include "ui/settings/settings_page_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// The tabs' models, built by the application over its services and handed to the home
// page in one piece. A tab whose model is not set is not built.
class TabModels : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application root hands in the tabs' models")
  Q_PROPERTY(pelmora::InboxModel* inbox READ inbox NOTIFY changed FINAL)
  Q_PROPERTY(pelmora::SendTabModel* send READ send NOTIFY changed FINAL)
  Q_PROPERTY(pelmora::DevicesTabModel* devices READ devices NOTIFY changed FINAL)
  Q_PROPERTY(pelmora::SettingsPageModel* settings READ settings NOTIFY changed FINAL)
  Q_PROPERTY(pelmora::AboutModel* about READ about NOTIFY changed FINAL)

 public:
  using QObject::QObject;

  InboxModel* inbox() const { return inbox_; }
  SendTabModel* send() const { return send_; }
  DevicesTabModel* devices() const { return devices_; }
  SettingsPageModel* settings() const { return settings_; }
  AboutModel* about() const { return about_; }

  void setInbox(InboxModel* model) { set(inbox_, model); }
  void setSend(SendTabModel* model) { set(send_, model); }
  void setDevices(DevicesTabModel* model) { set(devices_, model); }
  void setSettings(SettingsPageModel* model) { set(settings_, model); }
  void setAbout(AboutModel* model) { set(about_, model); }

 signals:
  void changed();

 private:
  template <typename Model>
  void set(QPointer<Model>& slot, Model* model) {
    if (slot == model) return;
    slot = model;
    emit changed();
  }

  QPointer<InboxModel> inbox_;
  QPointer<SendTabModel> send_;
  QPointer<DevicesTabModel> devices_;
  QPointer<SettingsPageModel> settings_;
  QPointer<AboutModel> about_;
};

}  // namespace pelmora
