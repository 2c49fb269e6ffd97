/*
 * Checks that QML bindings on Texts give the same strings as the C++ translations, in three
 * languages and after a language switch at run time. A small QML object binds a property to each
 * kind of text; the tests build it through create() and compare its properties with
 * currentTranslations(). The locale is shared application state, so it must be set before either
 * side is read.
 */
#include "l10n/locale_settings.h"
#include "../qml_test_support.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QtTest>

#include <memory>

using namespace pelmora;

namespace {

// Every kind of text: plain, one parameter, several, a count, a list.
const QByteArray kTextsUser = R"(
import QtQml
import Pelmora.Ui
QtObject {
    property string name: "Ada"
    readonly property string plain: Texts.settings
    readonly property string oneParameter: Texts.format.pairedWith(name)
    readonly property string severalParameters: Texts.format.transferStats("1 MB", "1 MB", "2 s")
    readonly property string count: Texts.format.filesUploadedCount(3)
    readonly property var list: Texts.deviceTypeNames
}
)";

}  // namespace

class TestTexts : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and each data row, so a locale left behind by one does not
  // reach the next.
  void init() { setAppLocale(AppLocale::en); }

  void readsEveryKindOfText_data() {
    QTest::addColumn<AppLocale>("locale");
    QTest::newRow("en") << AppLocale::en;
    QTest::newRow("de") << AppLocale::de;
    QTest::newRow("ar") << AppLocale::ar;
  }

  void readsEveryKindOfText() {
    QFETCH(AppLocale, locale);
    setAppLocale(locale);
    const auto user = create();
    const Translations& t = currentTranslations();
    QCOMPARE(user->property("plain").toString(), t.settings());
    QCOMPARE(user->property("oneParameter").toString(), t.pairedWith(QStringLiteral("Ada")));
    QCOMPARE(user->property("severalParameters").toString(),
             t.transferStats({.size = QStringLiteral("1 MB"), .speed = QStringLiteral("1 MB"), .time = QStringLiteral("2 s")}));
    QCOMPARE(user->property("count").toString(), t.filesUploadedCount(3));
    QCOMPARE(user->property("list").toStringList(), t.deviceTypeNames());
  }

  // The object is built in English and kept across the switch, so German text can only appear if
  // its bindings are evaluated again.
  void followsTheLanguage() {
    const auto user = create();
    const QString english = user->property("plain").toString();
    const QString englishCount = user->property("count").toString();
    setAppLocale(AppLocale::de);
    const Translations& german = currentTranslations();
    // Without this difference the comparison below would also pass with a stale English string.
    QVERIFY(german.settings() != english);
    QCOMPARE(user->property("plain").toString(), german.settings());
    QCOMPARE(user->property("count").toString(), german.filesUploadedCount(3));
    QCOMPARE(user->property("list").toStringList(), german.deviceTypeNames());
    QVERIFY(user->property("count").toString() != englishCount);
    // A parameter's change still formats in the current language.
    user->setProperty("name", QStringLiteral("Bob"));
    QCOMPARE(user->property("oneParameter").toString(), german.pairedWith(QStringLiteral("Bob")));
  }

 private:
  std::unique_ptr<QObject> create() {
    QQmlComponent component(&engine_);
    component.setData(kTextsUser, QUrl(QStringLiteral("texts_user.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) qWarning().noquote() << component.errorString();
    return object;
  }

  QQmlEngine engine_;
  // Members are initialised in declaration order, so this must stay below engine_: the lambda uses
  // the engine, and the import path has to be there before create() loads the module.
  bool pathAdded_ = [this] {
    test::addModuleImportPath(engine_);
    return true;
  }();
};

PELMORA_QML_TEST_MAIN(TestTexts)
#include "tst_texts.moc"
