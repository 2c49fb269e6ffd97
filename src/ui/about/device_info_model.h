#pragma once

#include "core/lifetime_guard.h"
#include "core/notifier.h"
#include "core/settings/settings_state.h"
#include "discovery/network_state.h"
#include "ui/about/device_facts.h"
#include "ui/about/info_text.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace pelmora {

class UiHost;

struct DeviceInfoModelDependencies {
  Notifier<SettingsState>& settings;
  Notifier<NetworkState>& networkState;
  UiHost& host;
  QString executable;
  // As the process was given them.
  QStringList arguments;
  std::function<void(const QString&)> setClipboardText;
  // Empties the stored data; throws when the store cannot be written.
  std::function<QCoro::Task<>()> clearStoredData;
  std::function<DeviceFacts()> readDevice = readDeviceFacts;
  // None when the window system gives no list.
  std::function<std::optional<std::vector<DisplayFacts>>()> readDisplays = [] {
    return std::optional<std::vector<DisplayFacts>>(pelmora::readDisplays());
  };
  std::function<QString()> operatingSystem = {};
  // The window's own size and scale, shown where there is no display list.
  std::function<QString()> windowText = {};
};

// The information tab: one row per fact (label and value), copied as one text; and the
// reset of the stored data after a confirmation.
class DeviceInfoModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application builds the information page's model")

 public:
  enum Role { LabelRole = Qt::UserRole + 1, ValueRole };

  explicit DeviceInfoModel(DeviceInfoModelDependencies dependencies, QObject* parent = nullptr);
  ~DeviceInfoModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Asks for the device record and the displays again, as each showing of the page does.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void copyInfo();
  Q_INVOKABLE void resetAllData();

  InfoFacts facts() const;
  QString infoText() const;
  // Confirmation first; only a yes empties the store.
  QCoro::Task<> resetWithConfirmation();

 private:
  void updateRows();

  DeviceInfoModelDependencies dependencies_;
  std::optional<QString> deviceInformation_;
  std::optional<QStringList> displays_;
  std::vector<InfoRow> rows_;
  Subscription settingsListener_;
  Subscription networkListener_;
  Subscription localeListener_;
  LifetimeGuard guard_;
};

// "Linux", the distribution and kernel, the locale, from this machine.
QString currentOperatingSystemText();

}  // namespace pelmora
