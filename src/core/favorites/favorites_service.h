#pragma once

#include "core/favorites/favorite_device_edit.h"
#include "core/models/favorite_device.h"
#include "core/notifier.h"

#include <memory>
#include <vector>

namespace pelmora {

class AppContainer;
class PersistenceService;

// The paired devices in the user's order. Each action builds a new list, writes it
// under "devices" and only then makes it the state; a failed write throws and keeps
// the old list. Actions run to completion one at a time, so each starts from the list
// the previous one produced.
class FavoritesService : public Notifier<std::vector<FavoriteDevice>> {
 public:
  static std::unique_ptr<FavoritesService> create(AppContainer& container);

  explicit FavoritesService(PersistenceService& persistence);

  // Replaces the first entry with the device's fingerprint in place, else appends.
  std::vector<FavoriteDevice> addFavorite(const FavoriteDevice& device);
  // Refreshes what a peer announces; writes nothing when the entry is unknown or unchanged.
  std::vector<FavoriteDevice> updateFavoriteDevice(const QString& fingerprint, const QString& alias,
                                                   const QString& ip, int port);
  // Removes every entry with the fingerprint.
  std::vector<FavoriteDevice> removeFavorite(const QString& fingerprint);
  // Moves the entry at oldIndex so that it ends up at newIndex; std::out_of_range for
  // an index outside the list.
  std::vector<FavoriteDevice> reorderFavorites(int oldIndex, int newIndex);
  // Puts the edit onto the first entry with the fingerprint as it is now; nothing when
  // there is none (the device was unpaired meanwhile) or nothing changes.
  std::vector<FavoriteDevice> applyEdit(const QString& fingerprint, const FavoriteDeviceEdit& edit);
  // Moves the entry with the id to finalIndex (clamped to the list); nothing when no
  // entry has the id any more or it stands there already.
  std::vector<FavoriteDevice> moveFavorite(const QString& id, int finalIndex);

  // The first entry with the fingerprint, if any.
  std::optional<FavoriteDevice> find(const QString& fingerprint) const;

 private:
  const std::vector<FavoriteDevice>& commit(std::vector<FavoriteDevice> next);

  PersistenceService& persistence_;
};

}  // namespace pelmora
