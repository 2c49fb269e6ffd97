/*
 * Keeps the paired devices as a list that is replaced as a whole. Each change copies the current
 * state, alters the copy and passes it to commit(), which stores it and then publishes it. Methods
 * that find nothing to change return the current list without a write.
 */
#include "core/favorites/favorites_service.h"

#include "core/container/app_container.h"
#include "core/persistence/persistence_service.h"

#include <algorithm>
#include <stdexcept>

namespace pelmora {
namespace {

// The predicate refers to the caller's string and must not outlive it.
auto withFingerprint(const QString& fingerprint) {
  return [&fingerprint](const FavoriteDevice& device) { return device.fingerprint == fingerprint; };
}

}  // namespace

std::unique_ptr<FavoritesService> FavoritesService::create(AppContainer& container) {
  return std::make_unique<FavoritesService>(container.persistence());
}

FavoritesService::FavoritesService(PersistenceService& persistence)
    : Notifier<std::vector<FavoriteDevice>>(persistence.getFavoriteDevices()), persistence_(persistence) {}

const std::vector<FavoriteDevice>& FavoritesService::commit(std::vector<FavoriteDevice> next) {
  // Storing comes before setState() because a throw here must leave the published list untouched,
  // and because the next line moves the list away.
  persistence_.setFavoriteDevices(next);
  setState(std::move(next));
  return state();
}

std::vector<FavoriteDevice> FavoritesService::addFavorite(const FavoriteDevice& device) {
  std::vector<FavoriteDevice> next = state();
  const auto found = std::find_if(next.begin(), next.end(), withFingerprint(device.fingerprint));
  // A known device is overwritten whole, so its edited alias and permissions also come from the
  // argument; only its place in the list is kept.
  if (found == next.end()) {
    next.push_back(device);
  } else {
    *found = device;
  }
  return commit(std::move(next));
}

std::vector<FavoriteDevice> FavoritesService::updateFavoriteDevice(const QString& fingerprint, const QString& alias,
                                                                   const QString& ip, int port) {
  std::vector<FavoriteDevice> next = state();
  const auto found = std::find_if(next.begin(), next.end(), withFingerprint(fingerprint));
  if (found == next.end()) return state();
  // Avoids a write and a state change when a peer merely repeats what is already stored.
  if (found->alias == alias && found->ip == ip && found->port == port) return state();
  found->alias = alias;
  found->ip = ip;
  found->port = port;
  return commit(std::move(next));
}

std::vector<FavoriteDevice> FavoritesService::removeFavorite(const QString& fingerprint) {
  std::vector<FavoriteDevice> next = state();
  std::erase_if(next, withFingerprint(fingerprint));
  // Commits even when no entry matched, unlike the updating methods.
  return commit(std::move(next));
}

std::vector<FavoriteDevice> FavoritesService::reorderFavorites(int oldIndex, int newIndex) {
  const int size = int(state().size());
  if (oldIndex < 0 || oldIndex >= size || newIndex < 0 || newIndex >= size) {
    throw std::out_of_range(QStringLiteral("Cannot move paired device %1 to %2 in a list of %3")
                                .arg(oldIndex)
                                .arg(newIndex)
                                .arg(size)
                                .toStdString());
  }
  std::vector<FavoriteDevice> next = state();
  FavoriteDevice moved = std::move(next[std::size_t(oldIndex)]);
  // newIndex counts in the list after the removal. Moving 0 to 2 in A B C D leaves B C D, and
  // inserting at 2 gives B C A D. The largest index, 3, is then the end of the shortened list,
  // which insert accepts.
  next.erase(next.begin() + oldIndex);
  next.insert(next.begin() + newIndex, std::move(moved));
  return commit(std::move(next));
}

std::vector<FavoriteDevice> FavoritesService::applyEdit(const QString& fingerprint, const FavoriteDeviceEdit& edit) {
  std::vector<FavoriteDevice> next = state();
  const auto found = std::find_if(next.begin(), next.end(), withFingerprint(fingerprint));
  if (found == next.end()) return state();
  // Merged onto the record as it is now, so address changes made since the dialog opened survive.
  FavoriteDevice edited = withEdit(*found, edit);
  if (edited == *found) return state();
  *found = std::move(edited);
  return commit(std::move(next));
}

std::vector<FavoriteDevice> FavoritesService::moveFavorite(const QString& id, int finalIndex) {
  std::vector<FavoriteDevice> next = state();
  const auto found =
      std::find_if(next.begin(), next.end(), [&id](const FavoriteDevice& device) { return device.id == id; });
  if (found == next.end()) return state();
  const int from = int(found - next.begin());
  // With three entries, 7 becomes 2 and -1 becomes 0. The list cannot be empty here, since an
  // entry was found, so the upper bound is never below the lower one.
  const int to = std::clamp(finalIndex, 0, int(next.size()) - 1);
  if (from == to) return state();
  FavoriteDevice moved = std::move(*found);
  // Erasing invalidates the iterator, so the record was moved out beforehand and the insertion
  // goes by index.
  next.erase(found);
  next.insert(next.begin() + to, std::move(moved));
  return commit(std::move(next));
}

std::optional<FavoriteDevice> FavoritesService::find(const QString& fingerprint) const {
  const auto found = std::find_if(state().begin(), state().end(), withFingerprint(fingerprint));
  if (found == state().end()) return std::nullopt;
  return *found;
}

}  // namespace pelmora
