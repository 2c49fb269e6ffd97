/*
 * Wires a home page model and its host to notifiers that a test can set directly, with callbacks
 * that write back to those notifiers or raise counters. A change made through the model therefore
 * comes back to it as a state change. The snack bar's timer is owned by the host but stays
 * reachable through timer, so a test decides when it fires.
 */
#pragma once

// The home page's model and the host over states the test sets itself, with the
// operations it starts counted.

#include "core/notifier.h"
#include "core/settings/settings_state.h"
#include "transfer/history/history_entry.h"
#include "transfer/history/history_list.h"
#include "transfer/server/server_service.h"
#include "ui/common/ui_host.h"
#include "ui/home/home_page_model.h"
#include "ui/home/tab_models.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pelmora::test {

// A snack bar's time runs out only when the test says so.
class ManualSnackBarTimer : public SnackBarTimer {
 public:
  // Starting again replaces both the duration and the callback, so an earlier callback can no
  // longer run.
  void start(std::chrono::milliseconds duration, std::function<void()> onTimeout) override {
    running = duration;
    onTimeout_ = std::move(onTimeout);
  }
  void stop() override {
    running.reset();
    onTimeout_ = nullptr;
  }
  void fire() {
    running.reset();
    // The callback is taken out before it runs, so one that calls start() keeps its new callback.
    // With none set, firing does nothing.
    if (auto callback = std::exchange(onTimeout_, nullptr)) callback();
  }

  std::optional<std::chrono::milliseconds> running;

 private:
  std::function<void()> onTimeout_;
};

inline ServerState runningServer() { return ServerState{.httpServer = nullptr, .alias = QStringLiteral("Ada"), .port = 53317}; }

// Unread entries come first: historyWithUnread(2) gives ids 0 and 1 unread and id 2 read.
inline HistoryList historyWithUnread(int unread, int read = 1) {
  std::vector<HistoryEntry> entries;
  for (int i = 0; i < unread + read; ++i) {
    entries.push_back(HistoryEntry{.id = QString::number(i), .fileName = QStringLiteral("f%1.txt").arg(i),
                                   .fileType = FileType::text, .fileSize = 1, .timestamp = {},
                                   .fingerprint = std::nullopt, .alias = std::nullopt, .unread = i < unread});
  }
  return HistoryList(entries);
}

class HomeFixture {
 public:
  HomeFixture()
      : host(takeTimer()),
        model(HomePageModelDependencies{
            .host = host,
            .server = server,
            .history = history,
            .settings = settings,
            .setGridView =
                [this](bool on) {
                  // Changes a copy of the current state, so the other settings keep their values.
                  SettingsState next = settings.state();
                  next.gridView = on;
                  settings.setState(next);
                },
            .startQuickScan = [this] { ++quickScans; },
            .restartServer = [this]() -> QCoro::Task<> {
              // Counted before the possible throw, so a failed attempt counts too. The exception
              // is held in the task and reaches whoever awaits it, with server and quickScans
              // unchanged.
              ++restarts;
              if (restartError) throw std::runtime_error(restartError->toStdString());
              server.setState(runningServer());
              ++quickScans;
              co_return;
            },
            .addDroppedFiles = [this](QStringList paths) { dropped << paths; },
        }) {
    host.setMounted(true);
  }

  // Must stay declared before host: members are initialised in declaration order, so a later
  // position would set this back to null after takeTimer() had filled it.
  ManualSnackBarTimer* timer = nullptr;
  WritableNotifier<std::optional<ServerState>> server;
  WritableNotifier<HistoryList> history;
  WritableNotifier<SettingsState> settings;
  int quickScans = 0;
  int restarts = 0;
  std::optional<QString> restartError;
  QList<QStringList> dropped;
  UiHost host;
  HomePageModel model;
  // No tab's model: the home page is tested without its tabs' content.
  TabModels tabs;

  // What the program hands its root window, here from this fixture.
  QVariantMap rootProperties() {
    // These are pointers into the fixture, so a window that received them has to be destroyed
    // first.
    return {{QStringLiteral("host"), QVariant::fromValue(&host)},
            {QStringLiteral("home"), QVariant::fromValue(&model)},
            {QStringLiteral("tabs"), QVariant::fromValue(&tabs)}};
  }

 private:
  std::unique_ptr<SnackBarTimer> takeTimer() {
    auto manual = std::make_unique<ManualSnackBarTimer>();
    // Taken before ownership passes to the host, so it is usable only while the timer lives there.
    timer = manual.get();
    return manual;
  }
};

}  // namespace pelmora::test
