#include "core/persistence/default_device_alias.h"

#include <QSysInfo>

namespace pelmora {

QString defaultDeviceAlias() {
  const QString name = QSysInfo::machineHostName().trimmed();
  return name.isEmpty() ? QStringLiteral("My Device") : name;
}

}  // namespace pelmora
