/*
 * Checks how AppContainer hands out providers: the overrides it is given, creation on first read,
 * one instance per type, teardown order, and what happens when creation fails. The small providers
 * below stand beside the real services so that order and failures can be observed. They report
 * through an event list and an attempt counter that outlive any single container.
 */
#include "core/container/app_container.h"
#include "core/favorites/favorites_service.h"
#include "core/network_log/network_log_service.h"
#include "core/settings/settings_service.h"
#include "store_fixture.h"

#include <QTest>

using namespace pelmora;

namespace {

// Shared by the providers below; the test that compares it clears it first.
std::vector<QString> events;

struct BaseProvider {
  BaseProvider() { events.push_back(QStringLiteral("create base")); }
  ~BaseProvider() { events.push_back(QStringLiteral("destroy base")); }
};

// Asks the container for its base inside create, so the base is finished before this object
// exists. It keeps a reference, which is why the base must also be destroyed later.
struct DependentProvider {
  static std::unique_ptr<DependentProvider> create(AppContainer& container) {
    return std::make_unique<DependentProvider>(container.get<BaseProvider>());
  }
  explicit DependentProvider(BaseProvider& base) : base(base) { events.push_back(QStringLiteral("create dependent")); }
  ~DependentProvider() { events.push_back(QStringLiteral("destroy dependent")); }
  BaseProvider& base;
};

// Reads its own type while it is still being created. The container has to throw at that inner
// read, since otherwise create would call itself without end.
struct SelfDependentProvider {
  static std::unique_ptr<SelfDependentProvider> create(AppContainer& container) {
    container.get<SelfDependentProvider>();
    return std::make_unique<SelfDependentProvider>();
  }
};

// Throws on the first attempt and succeeds from the second on. The counter is static because no
// object exists yet when create fails.
struct FailingOnceProvider {
  static inline int attempts = 0;
  static std::unique_ptr<FailingOnceProvider> create(AppContainer&) {
    if (++attempts == 1) throw std::runtime_error("not yet");
    return std::make_unique<FailingOnceProvider>();
  }
};

}  // namespace

class TestAppContainer : public QObject {
  Q_OBJECT

 private slots:
  void persistenceWithoutOverrideFails() {
    AppContainer container({});
    try {
      container.persistence();
      QFAIL("read persistence without an override");
    } catch (const std::logic_error& e) {
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("persistenceProvider not initialized"));
    }
    // The settings are built from the store, so reading them without one fails with the same kind
    // of error.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, container.settings());
  }

  void overridesAreHeldAsGiven() {
    StoreFixture store;
    const auto persistence = store.open();
    AppContainer container({.persistence = persistence,
                            .deviceRawInfo = readDeviceRawInfo(),
                            .commandLineArgs = {QStringLiteral("-v"), QStringLiteral("/startup")},
                            .dynamicColors = DynamicColors{0xFF336699}});
    // Compares addresses: the container must hand out the very object it was given.
    QCOMPARE(&container.persistence(), persistence.get());
    QCOMPARE(container.deviceRawInfo(), (DeviceInfo{DeviceType::linux, QStringLiteral("Linux")}));
    QCOMPARE(container.commandLineArgs(), (QStringList{"-v", "/startup"}));
    QCOMPARE(container.dynamicColors(), std::optional<DynamicColors>(DynamicColors{0xFF336699}));
    QCOMPARE(AppContainer({}).dynamicColors(), std::nullopt);
  }

  void providersAreBuiltOnceFromTheStore() {
    StoreFixture store;
    const auto persistence = store.open();
    // Set before the container exists, so the settings can only learn the name from the store.
    persistence->setDeviceName(QStringLiteral("Desk"));
    AppContainerOverrides overrides;
    overrides.persistence = persistence;
    AppContainer container(std::move(overrides));
    SettingsService& settings = container.settings();
    // A second read must give the same object, hence the comparison of addresses.
    QCOMPARE(&container.settings(), &settings);
    QCOMPARE(settings.state().deviceName, QStringLiteral("Desk"));
    QVERIFY(container.favorites().state().empty());
    QVERIFY(container.networkLog().state().empty());
    // The named accessor and get share one instance rather than building one each.
    QCOMPARE(&container.get<NetworkLogService>(), &container.networkLog());
  }

  void providersEndInReverseCreationOrder() {
    events.clear();
    {
      // The inner scope ends the container, so the destroy events are recorded before the list is
      // compared.
      AppContainer container({});
      // Only the dependent is asked for; "create base" comes first in the list because its create
      // reads the base.
      DependentProvider& dependent = container.get<DependentProvider>();
      QCOMPARE(&dependent.base, &container.get<BaseProvider>());
    }
    QCOMPARE(events, (std::vector<QString>{"create base", "create dependent", "destroy dependent", "destroy base"}));
  }

  void cyclesAndFailuresAreReported() {
    AppContainer container({});
    QVERIFY_THROWS_EXCEPTION(std::logic_error, container.get<SelfDependentProvider>());
    // A provider whose creation failed is tried again on the next read.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, container.get<FailingOnceProvider>());
    container.get<FailingOnceProvider>();
    // One failed and one successful creation make two attempts; a remembered failure would have
    // left the counter at 1.
    QCOMPARE(FailingOnceProvider::attempts, 2);
  }
};

QTEST_GUILESS_MAIN(TestAppContainer)
#include "tst_app_container.moc"
