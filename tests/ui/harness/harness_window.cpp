// A stand-in window for the tests of the screenshot and accessibility harness:
// one button that repaints the window and counts its presses, laid out right to
// left when the stored language is written so, and the start-up line the harness
// waits for, logged as the program logs it.

#include "core/logging/logger.h"
#include "core/persistence/preference_keys.h"
#include "core/persistence/preference_store.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>

namespace {

const pelmora::Logger initLog("Init");

// Qt 6.4's template button ignores an accessibility press, hence onPressAction.
constexpr char windowQml[] = R"(
import QtQuick
import QtQuick.Templates as T

Window {
  id: root
  required property bool rightToLeft
  property int presses: 0
  width: 480
  height: 320
  visible: true
  title: "Harness window"
  color: presses > 0 ? "#2e7d32" : "#c62828"

  Item {
    anchors.fill: parent
    LayoutMirroring.enabled: root.rightToLeft
    LayoutMirroring.childrenInherit: true

    T.Button {
      anchors.left: parent.left
      anchors.top: parent.top
      anchors.margins: 20
      width: 160
      height: 48
      Accessible.name: "Repaint"
      Accessible.onPressAction: clicked()
      onClicked: root.presses += 1
      background: Rectangle { color: "#ffffff" }
    }
    Item {
      Accessible.role: Accessible.StaticText
      Accessible.name: "Presses: " + root.presses
    }
  }
}
)";

bool storedLanguageIsRightToLeft() {
  const auto store = pelmora::PreferenceStore::open(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  const std::optional<QString> tag = store->getString(pelmora::prefkeys::locale);
  return tag && QLocale(*tag).textDirection() == Qt::RightToLeft;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setApplicationName(QStringLiteral("pelmora"));
  pelmora::setRootLogListener(pelmora::printLogRecordToStdout);

  QQmlApplicationEngine engine;
  engine.setInitialProperties({{QStringLiteral("rightToLeft"), storedLanguageIsRightToLeft()}});
  engine.loadData(QByteArray(windowQml));
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return 1;
  QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] { initLog.info(QStringLiteral("Start-up done")); },
                   Qt::SingleShotConnection);
  return app.exec();
}
