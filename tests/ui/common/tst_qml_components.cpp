#include "../devices/devices_views_fixture.h"
#include "../about/about_fixture.h"
#include "../home/home_fixture.h"
#include "../inbox/inbox_fixture.h"
#include "l10n/locale_settings.h"
#include "../qml_test_support.h"
#include "../settings/settings_fixture.h"
#include "../send/send_fixture.h"
#include "ui/common/device_type_glyph.h"
#include "ui/common/image_cache.h"
#include "ui/common/theme.h"
#include "ui/common/thumbnail_provider.h"
#include "ui/inbox/inbox_grid_rows.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace pelmora;

namespace {

const QString kModuleDir = QStringLiteral(":/qt/qml/Pelmora/Ui");

// A window whose content mirrors for right-to-left, as the application root does.
const QByteArray kHost = R"(
import QtQuick
Window {
    id: root
    property bool rtl
    width: 480
    height: 320
    visible: true
    Item {
        id: host
        objectName: "host"
        anchors.fill: parent
        LayoutMirroring.enabled: root.rtl
        LayoutMirroring.childrenInherit: true
    }
}
)";

// Every warning and error while it lives; QML reports binding loops and failed
// bindings this way.
class WarningCollector {
 public:
  WarningCollector() {
    messages().clear();
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type != QtDebugMsg && type != QtInfoMsg) messages() << text;
    });
  }
  ~WarningCollector() { qInstallMessageHandler(previous_); }
  static QStringList& messages() {
    static QStringList list;
    return list;
  }

 private:
  QtMessageHandler previous_;
};

// An inbox over a store of its own: files from two senders, one of them named with
// markup, and a receive session running.
struct InboxUnderTest {
  InboxFixture fixture;
  InboxModel model{fixture.parts()};

  InboxUnderTest() {
    fixture.receive(QStringLiteral("report.pdf"), "pdf", QStringLiteral("fp-a"), QStringLiteral("Ada"));
    fixture.receive(QStringLiteral("photo.jpg"), "jpg", QStringLiteral("fp-b"), QStringLiteral("<b>Bob</b>"));
    ReceiveSessionState session;
    session.sessionId = QStringLiteral("s1");
    session.status = SessionStatus::sending;
    session.sender.alias = QStringLiteral("Ada");
    session.sender.fingerprint = QStringLiteral("fp-a");
    ReceivingFile file;
    file.file.id = QStringLiteral("f1");
    file.file.fileName = QStringLiteral("notes.txt");
    file.file.size = 2048;
    file.status = FileStatus::sending;
    file.desiredName = QStringLiteral("notes.txt");
    session.files.insert(file.file.id, file);
    fixture.session.setState(session);
  }
};

// "@host", "@home" and "@tabs" in a fixture stand for the test's host, home page model
// and tabs' models; the settings fixture names its own; "@send" and "@selectedFiles"
// stand for the send tab's models, "@inbox" for the inbox model, "@gridCell" for an
// inbox grid cell's entry, "@devices…" for the devices room's view models, "@about" and
// its neighbours for the about fixture's.
QVariantMap fixturePropertiesOf(const QString& fileName, test::HomeFixture& home, test::SettingsFixture& settings,
                                test::SendTabFixture& send, InboxModel& inbox, test::DevicesViewsFixture& devices,
                                test::AboutFixture& about) {
  QFile file(QStringLiteral(PELMORA_UI_FIXTURES "/component_properties.json"));
  if (!file.open(QIODevice::ReadOnly)) qFatal("no component_properties.json");
  QVariantMap properties = QJsonDocument::fromJson(file.readAll()).object().value(fileName).toObject().toVariantMap();
  for (auto it = properties.begin(); it != properties.end(); ++it) {
    if (it.value() == QVariant(QStringLiteral("@host"))) it.value() = QVariant::fromValue(&home.host);
    if (it.value() == QVariant(QStringLiteral("@home"))) it.value() = QVariant::fromValue(&home.model);
    if (it.value() == QVariant(QStringLiteral("@tabs"))) it.value() = QVariant::fromValue(&home.tabs);
    if (QObject* model = settings.named(it.value().toString())) it.value() = QVariant::fromValue(model);
    if (it.value() == QVariant(QStringLiteral("@send"))) it.value() = QVariant::fromValue(send.model.get());
    // A picture on disk, for the views that decode one.
    if (it.value() == QVariant(QStringLiteral("@photo"))) it.value() = QStringLiteral(PELMORA_UI_FIXTURES "/photo.png");
    if (it.value() == QVariant(QStringLiteral("@selectedFiles"))) {
      it.value() = QVariant::fromValue(send.model->selectedFiles());
    }
    if (it.value() == QVariant(QStringLiteral("@inbox"))) it.value() = QVariant::fromValue(&inbox);
    // A grid cell's entry, with a name from a peer.
    if (it.value() == QVariant(QStringLiteral("@gridCell"))) {
      InboxGridCell cell;
      cell.present = true;
      cell.entryId = QStringLiteral("00000000000000000000000000abc001");
      cell.fileName = QStringLiteral("holiday <b>photo</b>.jpg");
      cell.path = QStringLiteral("/home/ada/holiday <b>photo</b>.jpg");
      cell.sizeText = QStringLiteral("1.2 MB");
      cell.unread = true;
      it.value() = QVariant::fromValue(cell);
    }
    if (it.value() == QVariant(QStringLiteral("@devicesTab"))) it.value() = QVariant::fromValue(&devices.tab);
    if (it.value() == QVariant(QStringLiteral("@deviceEditor"))) it.value() = QVariant::fromValue(&devices.editor);
    if (it.value() == QVariant(QStringLiteral("@addDevice"))) it.value() = QVariant::fromValue(&devices.addDevice);
    if (it.value() == QVariant(QStringLiteral("@nearbyDevices"))) it.value() = QVariant::fromValue(&devices.nearbyList);
    if (it.value() == QVariant(QStringLiteral("@pairingRequest"))) {
      it.value() = QVariant::fromValue(&devices.pairingRequest);
    }
    if (it.value() == QVariant(QStringLiteral("@about"))) it.value() = QVariant::fromValue(&about.about);
    if (it.value() == QVariant(QStringLiteral("@licences"))) it.value() = QVariant::fromValue(&about.licences);
    if (it.value() == QVariant(QStringLiteral("@networkLog"))) it.value() = QVariant::fromValue(&about.networkLog);
    if (it.value() == QVariant(QStringLiteral("@deviceInfo"))) it.value() = QVariant::fromValue(&about.deviceInfo);
    if (it.value() == QVariant(QStringLiteral("@welcomeGate"))) it.value() = QVariant::fromValue(&about.welcomeGate);
    if (it.value() == QVariant(QStringLiteral("@welcomeScreen"))) {
      it.value() = QVariant::fromValue(about.welcomeGate.screen());
    }
  }
  return properties;
}

}  // namespace

class TestQmlComponents : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    test::addModuleImportPath(engine_);
    // Thumbnails come through the program's own provider, as in the program.
    engine_.addImageProvider(QLatin1String(ThumbnailProvider::kProviderId),
                             new ThumbnailProvider(std::make_shared<ImageCache>()));
    // The module's types register on its first import.
    QVERIFY(createFromData("import QtQuick\nimport Pelmora.Ui\nItem { opacity: Theme.dark ? 1 : 0.5 }"));
    QVERIFY(theme());
    theme()->setDurationScale(0);
  }

  void init() {
    setAppLocale(AppLocale::en);
    theme()->setThemeMode(ThemeMode::light);
  }

  void createsWithoutWarnings_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("rtl");
    QDirIterator files(kModuleDir, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList names;
    while (files.hasNext()) names << files.next();
    QVERIFY(!names.isEmpty());
    names.sort();
    for (const QString& path : names) {
      const QString name = QFileInfo(path).fileName();
      for (const bool dark : {false, true}) {
        for (const bool rtl : {false, true}) {
          QTest::addRow("%s %s %s", qPrintable(name), dark ? "dark" : "light", rtl ? "rtl" : "ltr")
              << path << dark << rtl;
        }
      }
    }
  }

  // Light and dark, left-to-right in English and right-to-left in Arabic: no QML
  // warning of any kind, and every control named for screen readers.
  void createsWithoutWarnings() {
    QFETCH(QString, file);
    QFETCH(bool, dark);
    QFETCH(bool, rtl);
    theme()->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    setAppLocale(rtl ? AppLocale::ar : AppLocale::en);
    QAccessible::setActive(true);
    {
      const WarningCollector warnings;
      const auto window = createHost(rtl);
      QVERIFY(window);
      const auto object = createObjectInHost(QUrl(QStringLiteral("qrc") + file),
                                             fixturePropertiesOf(QFileInfo(file).fileName(), home_, settings_, send_,
                                                                 inbox_.model, devices_, about_));
      QVERIFY(object);
      QVERIFY(QTest::qWaitForWindowExposed(window.get()));
      QVERIFY(!window->grabWindow().isNull());
      // Popups draw in the window's overlay, which the application root mirrors.
      if (qobject_cast<QQuickItem*>(object.get())) QCOMPARE(isMirrored(*object), rtl);
      QVERIFY2(test::namelessControls(*window).isEmpty(), qPrintable(test::namelessControls(*window).join(u'\n')));
      QVERIFY2(WarningCollector::messages().isEmpty(), qPrintable(WarningCollector::messages().join(u'\n')));
    }
    QAccessible::setActive(false);
  }

  void reportsABindingLoop() {
    const WarningCollector warnings;
    const auto window = createHost(false);
    const auto item = createFromData("import QtQuick\nItem { width: height + 1; height: width + 1 }");
    QVERIFY(item);
    QVERIFY(WarningCollector::messages().join(u'\n').contains(QStringLiteral("Binding loop")));
  }

  void reportsAButtonWithoutAName() {
    QAccessible::setActive(true);
    const auto window = createHost(false);
    const auto nameless = createInHost(buttonUrl(), {});
    QVERIFY(nameless);
    QCOMPARE(test::namelessControls(*window).size(), 1);
    nameless->setProperty("text", QStringLiteral("Send"));
    QVERIFY(test::namelessControls(*window).isEmpty());
    QAccessible::setActive(false);
  }

  // A row's own property of a role's name would hide that role: each nearby device
  // shows the glyph of its type, as the fixture's Mac does.
  void nearbyRowsShowTheirTypesGlyph() {
    QDirIterator files(kModuleDir, {QStringLiteral("NearbyDeviceList.qml")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(files.hasNext());
    const QString path = files.next();
    const auto window = createHost(false);
    const auto list = createObjectInHost(QUrl(QStringLiteral("qrc") + path),
                                         fixturePropertiesOf(QStringLiteral("NearbyDeviceList.qml"), home_, settings_,
                                                             send_, inbox_.model, devices_, about_));
    QVERIFY(list);
    QStringList glyphs;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
      if (item->objectName() == QLatin1String("nearbyDevice")) glyphs << item->property("glyph").toString();
      for (QQuickItem* child : item->childItems()) collect(child);
    };
    QTRY_VERIFY_WITH_TIMEOUT((glyphs.clear(), collect(window->contentItem()), !glyphs.isEmpty()), 5000);
    QCOMPARE(glyphs, QStringList{deviceTypeGlyph(DeviceType::mac)});
  }

  void maskedFieldsCarryTheirLabels_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("focused");
    QTest::newRow("password prompt") << QStringLiteral("PasswordPromptDialog.qml") << true;
    // The fixture's lock is off, which leaves the field disabled.
    QTest::newRow("inbox lock") << QStringLiteral("PasswordSection.qml") << false;
  }

  // Qt gives a masked field no name on the accessibility bus: a screen reader learns
  // what it asks for from its description, and lands in it when the dialog opens.
  void maskedFieldsCarryTheirLabels() {
    QFETCH(QString, file);
    QFETCH(bool, focused);
    const auto window = createHost(false);
    const auto dialog = createInHost(QUrl(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/") + file),
                                     fixturePropertiesOf(file, home_, settings_, send_, inbox_.model, devices_, about_));
    QVERIFY(dialog);
    auto* field = dialog->findChild<QQuickItem*>(QStringLiteral("passwordField"));
    QVERIFY(field);
    // As when a reader arrives: the fields set up what they tell the bus.
    QAccessible::setActive(true);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().passwordEdit);
    QVERIFY(accessible->state().focusable);
    if (focused) QTRY_VERIFY(accessible->state().focused);
    const QString label = field->property("label").toString();
    QVERIFY(!label.isEmpty());
    QCOMPARE(accessible->text(QAccessible::Description), label);
    QAccessible::setActive(false);
  }

  // Qt 6.4's T.Button ignores the accessibility bus's press; ours forwards it.
  void buttonClicksOnAnAccessiblePress() {
    QAccessible::setActive(true);
    const auto window = createHost(false);
    const auto button = createInHost(buttonUrl(), {{QStringLiteral("text"), QStringLiteral("Send")}});
    QVERIFY(button);
    QSignalSpy clicked(button.get(), SIGNAL(clicked()));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button.get());
    QVERIFY(accessible && accessible->actionInterface());
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Send"));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicked.size(), 1);
    QAccessible::setActive(false);
  }

 private:
  Theme* theme() { return engine_.singletonInstance<Theme*>(qmlTypeId("Pelmora.Ui", 1, 0, "Theme")); }

  static QUrl buttonUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/AppButton.qml")); }

  std::unique_ptr<QQuickWindow> createHost(bool rtl) {
    QQmlComponent component(&engine_);
    component.setData(kHost, QUrl(QStringLiteral("host.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{QStringLiteral("rtl"), rtl}}));
    if (!object) qWarning().noquote() << component.errorString();
    host_ = object ? object->findChild<QQuickItem*>(QStringLiteral("host")) : nullptr;
    return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow*>(object.release()));
  }

  std::unique_ptr<QQuickItem> createInHost(const QUrl& url, const QVariantMap& properties) {
    std::unique_ptr<QObject> object = createObjectInHost(url, properties);
    return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(object.release()));
  }

  // An item, or a popup (a tool tip, a menu) that opens over the host.
  std::unique_ptr<QObject> createObjectInHost(const QUrl& url, const QVariantMap& properties) {
    QQmlComponent component(&engine_, url);
    return complete(component, properties);
  }

  bool isMirrored(QObject& object) {
    return QQmlProperty(&object, QStringLiteral("LayoutMirroring.enabled"), qmlContext(&object)).read().toBool();
  }

  std::unique_ptr<QQuickItem> createFromData(const QByteArray& qml) {
    QQmlComponent component(&engine_);
    component.setData(qml, QUrl(QStringLiteral("inline.qml")));
    std::unique_ptr<QObject> object = complete(component, {});
    return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(object.release()));
  }

  // Parented before completion, so bindings to the parent see it from the start.
  std::unique_ptr<QObject> complete(QQmlComponent& component, const QVariantMap& properties) {
    std::unique_ptr<QObject> object(component.beginCreate(engine_.rootContext()));
    if (!object) {
      qWarning().noquote() << component.errorString();
      return nullptr;
    }
    if (auto* item = qobject_cast<QQuickItem*>(object.get())) {
      item->setParentItem(host_);
    } else {
      object->setProperty("parent", QVariant::fromValue(host_));
    }
    component.setInitialProperties(object.get(), properties);
    component.completeCreate();
    if (!component.errors().isEmpty()) qWarning().noquote() << component.errorString();
    return object;
  }

  test::HomeFixture home_;
  test::SettingsFixture settings_{home_.host};
  test::SendTabFixture send_;
  InboxUnderTest inbox_;
  test::DevicesViewsFixture devices_;
  test::AboutFixture about_{home_.host};
  QQmlEngine engine_;
  QQuickItem* host_ = nullptr;
};

PELMORA_QML_TEST_MAIN(TestQmlComponents)
#include "tst_qml_components.moc"
