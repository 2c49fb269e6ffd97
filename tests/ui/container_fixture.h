#pragma once

// The program's container over a support folder of the test's own, as start-up makes
// it: the store is read (or begun) there, and on a first start one of the tests'
// identities becomes the device's own, where the program would create one.

#include "../transfer/server/https_test_support.h"

#include "core/container/app_container.h"
#include "core/container/block_on.h"
#include "core/persistence/persistence_service.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pelmora::test {

struct ContainerStart {
  // Which of test::identity's the device is.
  int identity = 1;
  // Applies the stored language as start-up does; unset leaves the catalogue alone.
  std::function<void(const std::optional<QString>&)> applyLocale = {};
  QStringList commandLineArgs = {};
  std::optional<DynamicColors> dynamicColors = std::nullopt;
};

inline QCoro::Task<> storeIdentity(PersistenceService& persistence, int number) {
  const StoredSecurityContext& own = identity(number);
  co_await persistence.writePrivateKey(own.privateKey);
  persistence.setCertificate(own.certificate);
  persistence.setFingerprint(own.certificateHash);
}

inline std::unique_ptr<AppContainer> containerOverStore(const QString& supportFolder, ContainerStart start = {}) {
  PersistenceStartup startup;
  startup.supportFolder = supportFolder;
  startup.applyLocale = std::move(start.applyLocale);
  startup.ensureIdentity = [number = start.identity](PersistenceService& persistence) {
    return storeIdentity(persistence, number);
  };
  return std::make_unique<AppContainer>(AppContainerOverrides{
      .persistence = blockOn(PersistenceService::init(std::move(startup))),
      // Nothing read from the machine the tests run on.
      .deviceRawInfo = {},
      .commandLineArgs = start.commandLineArgs,
      .dynamicColors = start.dynamicColors,
  });
}

}  // namespace pelmora::test
