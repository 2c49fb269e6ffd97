/*
 * Keeps the information page's label and value rows in step with settings, network state and
 * language, and offers the same facts as text to copy. facts() gathers the current state into one
 * value from which both rows and text are made. Device and display details are cached by
 * refresh(), which must run before they can appear; the listeners only rebuild rows from what is
 * cached. The reset asks first, then clears the stored data asynchronously.
 */
#include "ui/about/device_info_model.h"

#include "core/logging/logger.h"
#include "l10n/locale_settings.h"
#include "ui/common/user_prompts.h"

#include <QGuiApplication>
#include <QLocale>
#include <QSysInfo>
#include <QWindow>

namespace pelmora {
namespace {

const Logger log("NetworkLogPage");

QString focusWindowText() {
  const QWindow* window = QGuiApplication::focusWindow();
  // Without a focused window the first top-level one stands in; with none at all the text is
  // empty.
  if (!window && !QGuiApplication::topLevelWindows().isEmpty()) window = QGuiApplication::topLevelWindows().first();
  if (!window) return QString();
  return QStringLiteral("Window(size: %1x%2, devicePixelRatio: %3)")
      .arg(window->width())
      .arg(window->height())
      .arg(window->devicePixelRatio());
}

}  // namespace

QString currentOperatingSystemText() {
  return operatingSystemText(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QLocale::system().name());
}

DeviceInfoModel::DeviceInfoModel(DeviceInfoModelDependencies dependencies, QObject* parent)
    : QAbstractListModel(parent), dependencies_(std::move(dependencies)) {
  // Both defaults must be set before facts() runs below, since it calls them and an empty
  // std::function would throw.
  if (!dependencies_.operatingSystem) dependencies_.operatingSystem = currentOperatingSystemText;
  if (!dependencies_.windowText) dependencies_.windowText = focusWindowText;
  rows_ = infoRows(facts(), currentTranslations());
  // The listeners ignore the values passed, because updateRows reads the current state again. They
  // are added after the first rows exist, so there is something to compare with.
  settingsListener_ = dependencies_.settings.listen([this](const SettingsState&, const SettingsState&) { updateRows(); });
  networkListener_ = dependencies_.networkState.listen([this](const NetworkState&, const NetworkState&) { updateRows(); });
  localeListener_ = LocaleSettings::instance().listen([this](AppLocale, AppLocale) { updateRows(); });
}

DeviceInfoModel::~DeviceInfoModel() = default;

int DeviceInfoModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant DeviceInfoModel::data(const QModelIndex& index, int role) const {
  // Turns away invalid and out-of-range indexes before the vector is read.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const InfoRow& row = rows_[std::size_t(index.row())];
  switch (role) {
    case LabelRole: return row.label;
    case ValueRole: return row.value;
    default: return {};
  }
}

QHash<int, QByteArray> DeviceInfoModel::roleNames() const { return {{LabelRole, "label"}, {ValueRole, "value"}}; }

InfoFacts DeviceInfoModel::facts() const {
  const SettingsState& settings = dependencies_.settings.state();
  return InfoFacts{
      .deviceName = settings.deviceName,
      .localIps = dependencies_.networkState.state().localIps,
      .port = settings.port,
      .operatingSystem = dependencies_.operatingSystem(),
      .executable = dependencies_.executable,
      .arguments = dependencies_.arguments,
      .deviceInformation = deviceInformation_,
      .displays = displays_,
      .windowText = dependencies_.windowText(),
      .settings = settings,
  };
}

QString DeviceInfoModel::infoText() const { return formatInfoText(facts(), currentTranslations()); }

void DeviceInfoModel::refresh() {
  try {
    deviceInformation_ = toText(dependencies_.readDevice());
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Could not read this device's information"), QString::fromUtf8(error.what()));
    // A failed read drops the earlier text too, so old details are not shown as current.
    deviceInformation_.reset();
  }
  const auto displays = dependencies_.readDisplays();
  if (displays) {
    QStringList lines;
    for (const DisplayFacts& display : *displays) lines << displayLine(display);
    displays_ = lines;
  } else {
    displays_.reset();
  }
  updateRows();
}

void DeviceInfoModel::updateRows() {
  const std::vector<InfoRow> next = infoRows(facts(), currentTranslations());
  // Rows are matched by position and signalled only when changed. None are inserted or removed, so
  // the row count stays what the constructor built.
  for (std::size_t i = 0; i < next.size() && i < rows_.size(); ++i) {
    if (next[i] == rows_[i]) continue;
    rows_[i] = next[i];
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

void DeviceInfoModel::copyInfo() {
  // Read again first, since infoText only formats what is cached.
  refresh();
  if (dependencies_.setClipboardText) dependencies_.setClipboardText(infoText());
  if (dependencies_.host.isMounted()) dependencies_.host.showNoticeSnackBar(currentTranslations().copiedToClipboard());
}

// The task starts at once and runs on after its handle is dropped.
void DeviceInfoModel::resetAllData() { resetWithConfirmation(); }

QCoro::Task<> DeviceInfoModel::resetWithConfirmation() {
  const LifetimeGuard::Watch alive = guard_.watch();
  // Held locally so that the error message after the second wait need not go through this model.
  UiHost& host = dependencies_.host;
  const Translations& texts = currentTranslations();
  const bool reset = co_await confirm(host, texts.resetSettingsQuestion(), texts.resetSettingsDetails());
  // The model may be gone once the question is answered, so `alive` is tested before a member is
  // used again.
  if (!alive || !reset || !host.isMounted()) co_return;
  try {
    co_await dependencies_.clearStoredData();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Could not clear the stored data"), QString::fromUtf8(error.what()));
    if (host.isMounted()) host.showErrorSnackBar(QString::fromUtf8(error.what()));
  }
}

}  // namespace pelmora
