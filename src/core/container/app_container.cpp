/*
 * Holds the providers and tracks which are being created. get() in the header asks find() first,
 * and on a miss it brackets the creation with beginCreating() and endCreating().
 */
#include "core/container/app_container.h"

#include "core/favorites/favorites_service.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"

#include <algorithm>

namespace pelmora {

AppContainer::AppContainer(AppContainerOverrides overrides) : overrides_(std::move(overrides)) {}

// A provider read during another's creation is stored before it, so popping from the back destroys
// the dependent one first.
AppContainer::~AppContainer() {
  while (!providers_.empty()) providers_.pop_back();
}

PersistenceService& AppContainer::persistence() const {
  if (!overrides_.persistence) throw std::logic_error("persistenceProvider not initialized");
  return *overrides_.persistence;
}

SettingsService& AppContainer::settings() { return get<SettingsService>(); }
FavoritesService& AppContainer::favorites() { return get<FavoritesService>(); }
NetworkLogService& AppContainer::networkLog() { return get<NetworkLogService>(); }

void* AppContainer::find(std::type_index type) const {
  for (const Slot& slot : providers_) {
    if (slot.type == type) return slot.provider.get();
  }
  return nullptr;
}

void AppContainer::beginCreating(std::type_index type) {
  // If A's creation reads B and B's reads A, the second request for A finds it listed here and
  // throws instead of recursing without end.
  if (std::find(creating_.begin(), creating_.end(), type) != creating_.end()) {
    throw std::logic_error(std::string("Provider depends on itself: ") + type.name());
  }
  creating_.push_back(type);
}

void AppContainer::endCreating(std::type_index type) { std::erase(creating_, type); }

}  // namespace pelmora
