// The screens over the program's own wiring: the root loads hidden with the host and
// the home page's model handed in, the theme follows the stored appearance, and
// dropped files reach the selection through the composition.

#include "../ui/container_fixture.h"
#include "../ui/common/fake_portal_settings.h"

#include "app/app_runtime.h"
#include "app/ui_root.h"
#include "core/container/app_container.h"
#include "core/container/block_on.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "transfer/send/selected_files_notifier.h"
#include "ui/common/theme.h"
#include "ui/settings/settings_page_model.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace pelmora;

namespace {

bool writeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("12345") == 5;
}

}  // namespace

class TestUiRoot : public QObject {
  Q_OBJECT

 private slots:
  void init() { start(std::nullopt); }

  void cleanup() {
    ui_.reset();
    runtime_.reset();
    container_.reset();
  }

  void loadsTheRootHiddenAndMountsTheHost() {
    QVERIFY(!ui_->window());
    QVERIFY(!ui_->host().isMounted());
    QVERIFY(ui_->load());
    QVERIFY(ui_->window());
    QVERIFY(!ui_->window()->isVisible());
    QCOMPARE(ui_->window()->title(), QStringLiteral("Pelmora"));
    QVERIFY(ui_->host().isMounted());
    QCOMPARE(ui_->home().tab(), HomeTab::send);
    // Before start-up is done no server is no error.
    QVERIFY(!ui_->home().serverError());
    ui_->home().setStartupDone();
    QVERIFY(ui_->home().serverError());
  }

  void themeFollowsTheStoredMode() {
    QVERIFY(ui_->load());
    Theme* theme = qmlEngine(ui_->window())->singletonInstance<Theme*>(qmlTypeId("Pelmora.Ui", 1, 0, "Theme"));
    QVERIFY(theme);
    container_->settings().setThemeMode(ThemeMode::dark);
    QVERIFY(theme->isDark());
    container_->settings().setPrimaryColor(0xFFE91E63);
    QCOMPARE(theme->seed(), QColor::fromRgba(0xFFE91E63));
    container_->settings().setThemeMode(ThemeMode::light);
    QVERIFY(!theme->isDark());
  }

  // With no colour stored, the desktop's accent read at start-up is the theme's seed
  // and the settings page's colour, and both follow when the desktop changes it.
  void dynamicColoursFollowTheDesktopsAccent() {
    test::FakePortalSettings portal(2, test::portalTriple({0.2, 0.6, 0.8}));
    ui_.reset();
    runtime_.reset();
    container_.reset();
    start(DynamicColors{.lightPrimary = qRgb(51, 153, 204)});
    // The folder outlives the tests: an earlier one may have stored a colour.
    container_->settings().setPrimaryColor(std::nullopt);
    QVERIFY(ui_->load());
    Theme* theme = qmlEngine(ui_->window())->singletonInstance<Theme*>(qmlTypeId("Pelmora.Ui", 1, 0, "Theme"));
    QVERIFY(theme);
    QCOMPARE(theme->seed(), QColor(51, 153, 204));
    QCOMPARE(ui_->settingsRoom().model().accentColor(), QColor(51, 153, 204));
    portal.changeAccent({1, 0, 0});
    QTRY_COMPARE(theme->seed(), QColor(255, 0, 0));
    QCOMPARE(ui_->settingsRoom().model().accentColor(), QColor(255, 0, 0));
    // A stored colour stands above the desktop's.
    container_->settings().setPrimaryColor(0xFFE91E63);
    QCOMPARE(theme->seed(), QColor::fromRgba(0xFFE91E63));
  }

  // Dropped folders join the selection and the send tab comes forward: a.txt of a second
  // folder becomes a-2.txt, and a FIFO among them is left out while the rest is added.
  // Two large drops at once, their walks giving way in turns, neither lose nor double a
  // name.
  void droppedFilesJoinTheSelectionAndSelectSend() {
    QVERIFY(ui_->load());
    QTemporaryDir files;
    const QDir root(files.path());
    for (const char* name : {"one/a.txt", "two/a.txt"}) QVERIFY(writeFile(root.filePath(QString::fromLatin1(name))));
    QCOMPARE(::mkfifo(QFile::encodeName(root.filePath(QStringLiteral("one/pipe"))).constData(), 0600), 0);
    ui_->home().selectTab(indexOf(HomeTab::inbox));
    ui_->home().drop({QUrl::fromLocalFile(root.filePath(QStringLiteral("one"))),
                      QUrl::fromLocalFile(root.filePath(QStringLiteral("two")))});
    auto& selected = container_->get<SelectedFilesNotifier>();
    QTRY_COMPARE(selected.state().size(), std::size_t(2));
    QCOMPARE(selected.state()[0].name, QStringLiteral("a.txt"));
    QCOMPARE(selected.state()[1].name, QStringLiteral("a-2.txt"));
    QCOMPARE(selected.state()[1].path, root.filePath(QStringLiteral("two/a.txt")));
    QTRY_COMPARE(ui_->home().tab(), HomeTab::send);

    for (int i = 0; i < 300; ++i) {
      QVERIFY(writeFile(root.filePath(QStringLiteral("many1/%1.txt").arg(i))));
      QVERIFY(writeFile(root.filePath(QStringLiteral("many2/%1.txt").arg(i))));
    }
    ui_->home().drop({QUrl::fromLocalFile(root.filePath(QStringLiteral("many1")))});
    ui_->home().drop({QUrl::fromLocalFile(root.filePath(QStringLiteral("many2")))});
    QTRY_COMPARE(selected.state().size(), std::size_t(602));
    QSet<QString> names;
    QSet<QString> paths;
    for (const CrossFile& file : selected.state()) {
      names.insert(file.name);
      paths.insert(file.path.value_or(QString()));
    }
    QCOMPARE(names.size(), 602);
    QCOMPARE(paths.size(), 602);
  }

 private:
  // The program's wiring over the support folder, with these dynamic colours.
  void start(std::optional<DynamicColors> dynamicColors) {
    QVERIFY(support_.isValid());
    container_ = test::containerOverStore(support_.path(), {.dynamicColors = dynamicColors});
    runtime_ = std::make_unique<AppRuntime>(*container_);
    ui_ = std::make_unique<UiRoot>(UiRootDependencies{.container = *container_, .runtime = *runtime_});
  }

  QTemporaryDir support_;
  std::unique_ptr<AppContainer> container_;
  std::unique_ptr<AppRuntime> runtime_;
  std::unique_ptr<UiRoot> ui_;
};

int main(int argc, char** argv) {
  // Qt warns about a missing XDG_RUNTIME_DIR; give it a private one.
  QTemporaryDir runtimeDir;
  QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
  QGuiApplication app(argc, argv);
  TestUiRoot test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_ui_root.moc"
