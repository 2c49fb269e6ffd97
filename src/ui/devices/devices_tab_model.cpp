/*
 * Shows the paired devices as list rows, along with the own device's name and the paddings of the
 * page. The rows are a copy of the favourites store: each change there reaches syncRows, which
 * turns the difference into row signals. Editing and unpairing wait for a dialog and then write to
 * the store, not to the rows. A drag is the exception: it moves the row first, writes second and
 * then lines the rows up with the store again.
 */
#include "ui/devices/devices_tab_model.h"

#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/models/json_codec.h"
#include "ui/common/detached_task.h"
#include "ui/common/device_type_glyph.h"
#include "ui/common/display_text.h"
#include "ui/common/page_spacing.h"
#include "ui/common/responsive_layout.h"
#include "ui/common/view_helpers.h"

#include <algorithm>

namespace pelmora {

namespace {

const Logger log("DevicesTab");

// A name the user gave wins over the alias of the device itself.
QString shownNameOf(const FavoriteDevice& device) { return device.editedAlias.value_or(device.alias); }

// The fields a row shows; a change elsewhere in the record repaints nothing.
bool sameRow(const FavoriteDevice& a, const FavoriteDevice& b) {
  return a.fingerprint == b.fingerprint && shownNameOf(a) == shownNameOf(b) && a.deviceType == b.deviceType &&
         a.ip == b.ip;
}

}  // namespace

DevicesTabModel::DevicesTabModel(DevicesTabModelDependencies dependencies, QObject* parent)
    : QAbstractListModel(parent),
      dependencies_(std::move(dependencies)),
      rows_(dependencies_.favorites.state()),
      ownDevice_(dependencies_.ownDevice.state()) {
  favoritesListener_ = dependencies_.favorites.listen([this](const auto&, const auto& next) { syncRows(next); });
  // The header text is compared before and after the swap, so a change to another field of the own
  // device emits nothing.
  ownDeviceListener_ = dependencies_.ownDevice.listen([this](const Device&, const Device& next) {
    const QString before = headerAlias();
    ownDevice_ = next;
    if (headerAlias() != before) emit headerAliasChanged();
  });
}

DevicesTabModel::~DevicesTabModel() = default;

int DevicesTabModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant DevicesTabModel::data(const QModelIndex& index, int role) const {
  // Besides the row range this refuses any index with a parent, since a flat list has no child
  // rows.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const FavoriteDevice& device = rows_[std::size_t(index.row())];
  switch (role) {
    case IdRole:
      return device.id;
    case FingerprintRole:
      return device.fingerprint;
    case Qt::DisplayRole:
    case NameRole:
      return displayPeerText(shownNameOf(device));
    case DeviceTypeRole:
      return enumName(device.deviceType);
    case IpRole:
      return device.ip;
    case GlyphRole:
      return deviceTypeGlyph(device.deviceType);
    default:
      return {};
  }
}

QHash<int, QByteArray> DevicesTabModel::roleNames() const {
  return {{IdRole, "deviceId"},
          {FingerprintRole, "fingerprint"},
          {NameRole, "name"},
          {DeviceTypeRole, "deviceType"},
          {IpRole, "ip"},
          {GlyphRole, "glyph"}};
}

QString DevicesTabModel::headerAlias() const {
  // The own device reads "-" while no server runs.
  return displayPeerText(ownDevice_.alias.isEmpty() ? QStringLiteral("-") : ownDevice_.alias);
}

void DevicesTabModel::setWindowWidth(qreal width) {
  if (width == windowWidth_) return;
  windowWidth_ = width;
  emit layoutChanged();
}

void DevicesTabModel::setPageWidth(qreal width) {
  if (width == pageWidth_) return;
  pageWidth_ = width;
  emit layoutChanged();
}

bool DevicesTabModel::wide() const { return !ResponsiveLayout::isNarrow(windowWidth_); }

// A narrow window still gets the card once the page is broad enough for the content to reach its
// greatest width. Window and page widths are set separately, so either one can switch the style.
bool DevicesTabModel::cardStyle() const {
  return wide() || PageSpacing::fromWidth(pageWidth_).contentWidth >= PageSpacing::kMaxContentWidth;
}

// The header card's 16 px inset lies inside this padding.
qreal DevicesTabModel::paddingLeft() const {
  return cardStyle() ? PageSpacing::fromWidth(pageWidth_).insetLeft(0, kMinSideInset) : 0;
}

qreal DevicesTabModel::paddingRight() const {
  return cardStyle() ? PageSpacing::fromWidth(pageWidth_).insetRight(0, kMinSideInset) : 0;
}

qreal DevicesTabModel::paddingTop() const {
  if (!cardStyle()) return 0;
  return wide() ? kWidePadding : kNarrowPadding;
}

qreal DevicesTabModel::paddingBottom() const { return paddingTop(); }

// Answers a copy, because callers keep the device across a dialog during which rows_ may change. A
// row outside the list gives none.
std::optional<FavoriteDevice> DevicesTabModel::rowDevice(int row) const {
  if (row < 0 || row >= int(rows_.size())) return std::nullopt;
  return rows_[std::size_t(row)];
}

void DevicesTabModel::showFailure(const std::exception& error) {
  const QString text = QString::fromUtf8(error.what());
  log.warning(QStringLiteral("Changing the paired devices failed"), text);
  if (dependencies_.showNotice) {
    dependencies_.showNotice(UserNotice{.kind = UserNotice::Kind::error, .text = UserText::plainText(text)});
  }
}

// Works in two passes: rows missing from `next` go first, then each position is filled in order.
// Before each step of the second pass the rows above `row` already match `next`. From A B C to C A
// D: B is removed, C moves from 1 to 0, A is in place, and D is inserted at 2.
void DevicesTabModel::syncRows(const std::vector<FavoriteDevice>& next) {
  const bool wasEmpty = rows_.empty();
  const auto inNext = [&next](const QString& id) {
    return std::any_of(next.begin(), next.end(), [&id](const FavoriteDevice& d) { return d.id == id; });
  };
  // Runs from the end so that an erased row does not shift those still to be visited.
  for (int row = int(rows_.size()) - 1; row >= 0; --row) {
    if (inNext(rows_[std::size_t(row)].id)) continue;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
  for (int row = 0; row < int(next.size()); ++row) {
    const FavoriteDevice& wanted = next[std::size_t(row)];
    const auto found = std::find_if(rows_.begin() + std::min<std::ptrdiff_t>(row, std::ptrdiff_t(rows_.size())),
                                    rows_.end(), [&wanted](const FavoriteDevice& d) { return d.id == wanted.id; });
    if (found == rows_.end()) {
      beginInsertRows({}, row, row);
      rows_.insert(rows_.begin() + row, wanted);
      endInsertRows();
      continue;
    }
    const int from = int(found - rows_.begin());
    if (from != row) {
      // The search began at `row`, so the move is always upwards and Qt's destination is `row`
      // itself, without the extra one a downward move needs.
      beginMoveRows({}, from, from, {}, row);
      FavoriteDevice moved = std::move(*found);
      rows_.erase(found);
      rows_.insert(rows_.begin() + row, std::move(moved));
      endMoveRows();
    }
    FavoriteDevice& current = rows_[std::size_t(row)];
    // Compared before the assignment, which would make both sides equal. The record is replaced
    // even when nothing repaints, because rowDevice hands it to the edit and unpair dialogs.
    const bool repaint = !sameRow(current, wanted);
    current = wanted;
    if (repaint) emit dataChanged(index(row), index(row));
  }
  // Left over only when the store held one id twice.
  if (rows_.size() > next.size()) {
    // The last row counts as included: three rows against two wanted removes rows 2 to 2.
    beginRemoveRows({}, int(next.size()), int(rows_.size()) - 1);
    rows_.resize(next.size());
    endRemoveRows();
  }
  // Emitted once, after all row changes, and only when the list went from empty to filled or back.
  if (wasEmpty != rows_.empty()) emit emptyChanged();
}

// The returned task is dropped: a QCoro task starts at once and runs on without its handle.
void DevicesTabModel::openPairedDevice(int row) { editRow(row); }

void DevicesTabModel::confirmUnpair(int row) { unpairRow(row); }

void DevicesTabModel::editDeviceName() {
  runDetached(log, QStringLiteral("Editing the device name failed"), dependencies_.editDeviceName);
}

// Members may be gone after the wait, so the store reference and the device copy are taken before
// it. An edit is still written when the tab has closed; only the failure notice needs the tab. An
// empty answer changes nothing.
QCoro::Task<> DevicesTabModel::editRow(int row) {
  const std::optional<FavoriteDevice> device = rowDevice(row);
  if (!device || !dependencies_.editFavorite) co_return;
  const LifetimeGuard::Watch watch = lifetime_.watch();
  FavoritesService& favorites = dependencies_.favorites;
  // The dialog's function lives in this frame: the tab may go while the dialog is open.
  const auto editFavorite = dependencies_.editFavorite;
  const std::optional<FavoriteDeviceEdit> edit = co_await editFavorite(*device);
  if (!edit) co_return;
  try {
    // The edit goes onto the record as it is now, which may have been paired anew.
    favorites.applyEdit(device->fingerprint, *edit);
  } catch (const std::exception& error) {
    if (watch) showFailure(error);
  }
}

// Unlike an edit, a confirmed removal is dropped when the tab has gone. The watch is therefore
// tested before dependencies_ is touched again. The device is removed by the fingerprint copied
// before the wait, since `row` may mean another device by then.
QCoro::Task<> DevicesTabModel::unpairRow(int row) {
  const std::optional<FavoriteDevice> device = rowDevice(row);
  if (!device || !dependencies_.confirm) co_return;
  const LifetimeGuard::Watch watch = lifetime_.watch();
  const std::map<QString, QString> nameParam{{QStringLiteral("name"), shownNameOf(*device)}};
  const auto confirm = dependencies_.confirm;
  const bool confirmed = co_await confirm(UserText::fromKey(QStringLiteral("deleteNamed"), nameParam),
                                          UserText::fromKey(QStringLiteral("cannotBeUndone")));
  // Only a tab that is still there acts on the answer.
  if (!confirmed || !watch) co_return;
  try {
    dependencies_.favorites.removeFavorite(device->fingerprint);
  } catch (const std::exception& error) {
    showFailure(error);
  }
}

// `finalRow` is where the device should end up, counted with it already taken out, and is clamped
// to the list: 9 among three rows becomes 2. Moving row 0 to 2 tells Qt destination 3, yet inserts
// at 2 after the erase. An unknown id does nothing.
void DevicesTabModel::moveDevice(const QString& id, int finalRow) {
  const auto found = std::find_if(rows_.begin(), rows_.end(), [&id](const FavoriteDevice& row) { return row.id == id; });
  if (found == rows_.end()) return;
  const int fromRow = int(found - rows_.begin());
  // Copied because erase and insert below invalidate `found`, while the id is still needed for the
  // store.
  const FavoriteDevice device = *found;
  const int to = std::clamp(finalRow, 0, int(rows_.size()) - 1);
  if (to != fromRow) {
    // Qt counts the destination before the row is taken out.
    beginMoveRows({}, fromRow, fromRow, {}, to > fromRow ? to + 1 : to);
    FavoriteDevice moved = std::move(rows_[std::size_t(fromRow)]);
    rows_.erase(rows_.begin() + fromRow);
    rows_.insert(rows_.begin() + to, std::move(moved));
    endMoveRows();
  }
  try {
    dependencies_.favorites.moveFavorite(device.id, to);
  } catch (const std::exception& error) {
    showFailure(error);
  }
  // Back to what the store holds when the write failed; nothing moves when it did not.
  syncRows(dependencies_.favorites.state());
}

}  // namespace pelmora
