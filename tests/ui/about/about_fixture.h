/*
 * Builds the about-page models on plain members, so a test can set inputs and read effects
 * directly. The callbacks given to the models work on those members: opened links, clipboard text,
 * applied languages and the welcome flag land there, while the date and the error texts are read
 * from there at each call. Setting an error member makes the matching operation throw until it is
 * cleared.
 */
#pragma once

// The about, information and welcome models over states and operations the test holds
// itself: the log, the settings and the network state, the clipboard, the reset and
// the stored welcome flag.

#include "core/network_log/network_log_service.h"
#include "core/notifier.h"
#include "ui/about/about_model.h"
#include "ui/about/device_info_model.h"
#include "ui/about/licences_model.h"
#include "ui/about/network_log_model.h"
#include "ui/about/welcome_gate_model.h"
#include "ui/common/ui_host.h"

#include <QDate>

#include <optional>
#include <stdexcept>
#include <vector>

namespace pelmora::test {

// The callbacks capture `this`, so a fixture must stay at its address while a model can still call
// them.
class AboutFixture {
 public:
  explicit AboutFixture(UiHost& host, bool welcomeDone = false)
      : welcomeCompleted(welcomeDone),
        about(AboutModelDependencies{.host = host,
                                     .version = QStringLiteral("0.1.0"),
                                     .today = [this] { return today; },
                                     .openUrl = [this](const QUrl& url) { opened << url; }}),
        networkLog(NetworkLogModelDependencies{
            .log = log, .host = host, .setClipboardText = [this](const QString& text) { clipboard = text; }}),
        deviceInfo(DeviceInfoModelDependencies{
            .settings = settings,
            .networkState = network,
            .host = host,
            .executable = QStringLiteral("/usr/bin/pelmora"),
            .arguments = {QStringLiteral("-v")},
            .setClipboardText = [this](const QString& text) { clipboard = text; },
            .clearStoredData = [this]() -> QCoro::Task<> {
              // Counted before the throw, so a failed reset shows up in `resets` too.
              ++resets;
              if (resetError) throw std::runtime_error(resetError->toStdString());
              co_return;
            },
            .readDevice = [] { return DeviceFacts{.hostName = QStringLiteral("studio")}; },
            .readDisplays = [] { return std::optional<std::vector<DisplayFacts>>(std::vector<DisplayFacts>{}); },
            .operatingSystem = [] { return QStringLiteral("Linux\nDebian 12 6.1\nen_GB"); },
            .windowText = [] { return QStringLiteral("Window(size: 480x320)"); },
        }),
        welcomeGate(WelcomeGateModelDependencies{
            .host = host,
            .storedLanguage = [this] { return languagesApplied.empty() ? std::nullopt : languagesApplied.back(); },
            .applyLanguage = [this](const std::optional<QString>& tag) { languagesApplied.push_back(tag); },
            .isWelcomeCompleted = [this] { return welcomeCompleted; },
            .setWelcomeCompleted =
                [this] {
                  // A failure is counted but leaves `welcomeCompleted` as it was, since the throw
                  // comes before the assignment.
                  ++completions;
                  if (completeError) throw std::runtime_error(completeError->toStdString());
                  welcomeCompleted = true;
                },
        }) {}

  QDate today{2026, 12, 16};
  QList<QUrl> opened;
  NetworkLogService log;
  WritableNotifier<SettingsState> settings;
  WritableNotifier<NetworkState> network;
  // The log and device models both write here, so it holds the last text copied by either.
  QString clipboard;
  int resets = 0;
  std::optional<QString> resetError;
  bool welcomeCompleted = false;
  int completions = 0;
  std::optional<QString> completeError;
  // The last entry serves as the stored language. Pushing a tag and then an empty optional reads
  // back as no language, the same as an empty list.
  std::vector<std::optional<QString>> languagesApplied;
  // Members are built in declaration order and destroyed in reverse, so the models come after the
  // state they are given and go before it.
  AboutModel about;
  LicencesModel licences;
  NetworkLogModel networkLog;
  DeviceInfoModel deviceInfo;
  WelcomeGateModel welcomeGate;
};

}  // namespace pelmora::test
