#include "app/app_runtime.h"
#include "app/app_shell.h"
#include "app/display_check.h"
#include "app/heap_tuning.h"
#include "app/open_file_limit.h"
#include "app/termination_signals.h"
#include "core/container/app_container.h"
#include "core/container/block_on.h"
#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/persistence/persistence_service.h"
#include "l10n/app_locale.h"
#include "l10n/locale_settings.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/security/security_context_service.h"
#include "transfer/send/selected_files_notifier.h"
#include "transfer/server/single_instance_probe.h"
#include "ui/common/portal_accent_color.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <memory>

namespace pelmora {
namespace {

const Logger log("Init");

PersistenceStartup startupSteps() {
  PersistenceStartup startup;
  startup.applyLocale = [](const std::optional<QString>& languageTag) {
    if (languageTag) {
      setLocaleFromTag(*languageTag);
    } else {
      useDeviceLocale();
    }
  };
  startup.isSupportedLocale = [](const QString& languageTag) {
    const auto& locales = allAppLocales();
    return std::any_of(locales.begin(), locales.end(),
                       [&](AppLocale locale) { return languageTag == pelmora::languageTag(locale); });
  };
  // The certificate names the application by its title in the current language.
  startup.ensureIdentity = [](PersistenceService& persistence) {
    return ensureSecurityContext(persistence, currentTranslations().productName());
  };
  return startup;
}

// The desktop's accent colour as the dynamic colours; the screens follow its changes.
std::optional<DynamicColors> startingDynamicColors() {
  // An answer comes at once, or an error while no portal runs; only a stuck bus waits.
  constexpr int kPortalTimeoutMs = 500;
  const std::optional<QRgb> accent = PortalAccentColor::readNow(QDBusConnection::sessionBus(), kPortalTimeoutMs);
  return accent ? std::optional<DynamicColors>(DynamicColors{.lightPrimary = *accent}) : std::nullopt;
}

int run(int argc, char* argv[]) {
  // Qt removes its own options from argv; the command line we show and test is the
  // one the process was given.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  if (!hasDisplay(QProcessEnvironment::systemEnvironment(), arguments)) {
    std::fputs("No display: Pelmora needs a graphical session (DISPLAY or WAYLAND_DISPLAY).\n", stderr);
    return 1;
  }
  keepHeapPagesAcrossReads();
  // Widgets only for the tray icon and the file dialogs.
  QApplication app(argc, argv);
  // The support folder is AppDataLocation: ~/.local/share/pelmora.
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setApplicationName(QStringLiteral("pelmora"));
  QCoreApplication::setApplicationVersion(QStringLiteral(PELMORA_VERSION));
  setRootLogLevel(rootLogLevelForArguments(arguments));
  setRootLogListener(printLogRecordToStdout);

  log.info(QStringLiteral("Starting Pelmora with arguments: %1").arg(arguments.join(QLatin1Char(' '))));
  log.fine(QStringLiteral("Open-file limit: %1").arg(raiseOpenFileLimit()));

  std::unique_ptr<AppContainer> container;
  try {
    std::shared_ptr<PersistenceService> persistence = blockOn(PersistenceService::init(startupSteps()));
    container = std::make_unique<AppContainer>(AppContainerOverrides{
        .persistence = persistence,
        .deviceRawInfo = readDeviceRawInfo(),
        .commandLineArgs = arguments,
        .dynamicColors = startingDynamicColors(),
    });
  } catch (const std::exception& e) {
    log.warning(QStringLiteral("Start-up failed"), QString::fromUtf8(e.what()));
    return 1;
  }
  const StoredSecurityContext identity = container->get<SecurityContextService>().state();
  log.info(QStringLiteral("Device fingerprint: %1, %2 paired devices")
               .arg(identity.certificateHash)
               .arg(container->favorites().state().size()));

  if (blockOn(askRunningInstanceToShow(container->persistence().getPort(),
                                       container->persistence().getInstanceToken(), identity))) {
    log.info(QStringLiteral("Pelmora is already running; its window was asked to come forward"));
    return 0;
  }

  // The runtime asks the window whether a screen is mounted; the screens come after it.
  std::unique_ptr<AppShell> shell;
  DesktopWindow window([&shell] { return shell && shell->isMounted(); });
  AppRuntime runtime(*container, &window);
  const FreedHeapRelease heapRelease(container->get<TransferProgressNotifier>(), container->get<SelectedFilesNotifier>());
  shell = std::make_unique<AppShell>(AppShellDependencies{
      .container = *container,
      .runtime = runtime,
      .window = window,
      .startHidden = arguments.contains(QStringLiteral("/startup")) || arguments.contains(QStringLiteral("-startup")),
  });
  // The screens hold on to the runtime: they go first, on every way out.
  if (!shell->start()) {
    shell.reset();
    return 1;
  }
  auto termination = std::make_unique<TerminationSignals>();
  QObject::connect(termination.get(), &TerminationSignals::terminationRequested, &app, [&shell] { shell->exitApp(); });
  const int code = app.exec();
  // The exit routine has run: a SIGTERM now (a session manager repeating itself) must
  // not cut the teardown short and end the process with the signal's exit code.
  termination.reset();
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGINT, SIG_IGN);
  shell.reset();
  return code;
}

}  // namespace
}  // namespace pelmora

int main(int argc, char* argv[]) { return pelmora::run(argc, argv); }
