#pragma once

#include "core/subscription.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace pelmora {

class SettingsService;

// The send tab's upload options sheet: the settings page's two upload switches, where
// the user sends.
class UploadOptionsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application builds the upload options over its settings")
  Q_PROPERTY(bool overwriteExisting READ overwriteExisting WRITE setOverwriteExisting NOTIFY changed FINAL)
  Q_PROPERTY(bool uploadInfo READ uploadInfo WRITE setUploadInfo NOTIFY changed FINAL)

 public:
  UploadOptionsModel(SettingsService& settings, std::function<void(QString)> showError, QObject* parent = nullptr);
  ~UploadOptionsModel() override;

  bool overwriteExisting() const;
  bool uploadInfo() const;
  // Each stores at once; a failed write is shown and the switch keeps the stored value.
  void setOverwriteExisting(bool on);
  void setUploadInfo(bool on);

 signals:
  void changed();

 private:
  void store(const std::function<void()>& write);

  SettingsService& settings_;
  std::function<void(QString)> showError_;
  Subscription listener_;
};

}  // namespace pelmora
