#pragma once

#include "core/container/device_raw_info.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeindex>
#include <vector>

namespace pelmora {

class FavoritesService;
class NetworkLogService;
class PersistenceService;
class SettingsService;

// The platform's accent colours; only the light scheme's primary colour is read.
struct DynamicColors {
  std::uint32_t lightPrimary = 0;  // ARGB
  friend bool operator==(const DynamicColors&, const DynamicColors&) = default;
};

// The values start-up puts into the container; everything else is built on first read.
struct AppContainerOverrides {
  std::shared_ptr<PersistenceService> persistence;
  DeviceInfo deviceRawInfo = readDeviceRawInfo();
  QStringList commandLineArgs;
  std::optional<DynamicColors> dynamicColors;
};

// The one container of long-lived services and shared state. A provider is a type: it
// is created on its first read through `static std::unique_ptr<P> P::create(AppContainer&)`
// (or its default constructor when it has none), kept for the container's life and
// destroyed in reverse creation order, so a provider outlives those built on it.
// Higher layers add providers the same way without this header knowing them.
class AppContainer {
 public:
  explicit AppContainer(AppContainerOverrides overrides);
  ~AppContainer();
  AppContainer(const AppContainer&) = delete;
  AppContainer& operator=(const AppContainer&) = delete;

  // Throws std::logic_error("persistenceProvider not initialized") without the override.
  PersistenceService& persistence() const;
  const DeviceInfo& deviceRawInfo() const { return overrides_.deviceRawInfo; }
  const QStringList& commandLineArgs() const { return overrides_.commandLineArgs; }
  const std::optional<DynamicColors>& dynamicColors() const { return overrides_.dynamicColors; }

  SettingsService& settings();
  FavoritesService& favorites();
  NetworkLogService& networkLog();

  template <class P>
  P& get();

 private:
  struct Slot {
    std::type_index type;
    std::shared_ptr<void> provider;
  };

  void* find(std::type_index type) const;
  void beginCreating(std::type_index type);
  void endCreating(std::type_index type);

  AppContainerOverrides overrides_;
  std::vector<Slot> providers_;  // in creation order
  std::vector<std::type_index> creating_;
};

template <class P>
P& AppContainer::get() {
  const std::type_index type(typeid(P));
  if (void* existing = find(type)) return *static_cast<P*>(existing);
  beginCreating(type);
  std::shared_ptr<P> provider;
  try {
    if constexpr (requires { P::create(*this); }) {
      provider = P::create(*this);
    } else {
      provider = std::make_shared<P>();
    }
  } catch (...) {
    endCreating(type);
    throw;
  }
  endCreating(type);
  P& reference = *provider;
  providers_.push_back(Slot{type, std::move(provider)});
  return reference;
}

}  // namespace pelmora
