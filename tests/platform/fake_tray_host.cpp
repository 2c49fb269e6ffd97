// A tray host on the session bus, as a process of its own: it owns
// org.kde.StatusNotifierWatcher with a host registered, records the items that
// register, and on a line from stdin acts on the newest one as a panel would.
//   count            -> "count <registrations>"
//   activate         -> "ok" after a left click (Activate)
//   labels           -> "labels <label>|<label>..." of the item's menu (dbusmenu GetLayout)
//   click <label>    -> "ok" after a "clicked" event on that menu entry
// It runs in its own process because Qt asks the watcher with blocking calls, which
// an object served on the asking thread could never answer.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

struct MenuEntry {
  int id = 0;
  QString label;
};

// The layout is (id, properties, children), each child a variant holding the same.
void readLayout(const QDBusArgument& argument, QList<MenuEntry>& entries) {
  int id = 0;
  QVariantMap properties;
  argument.beginStructure();
  argument >> id >> properties;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    readLayout(child.variant().value<QDBusArgument>(), entries);
  }
  argument.endArray();
  argument.endStructure();
  if (properties.contains(QStringLiteral("label"))) entries.push_back({id, properties.value("label").toString()});
}

class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

 public:
  bool isHostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList registeredItems() const { return items_; }
  int registrations() const { return int(items_.size()); }
  QString newestService() const { return items_.isEmpty() ? QString() : items_.last(); }

 public slots:
  Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& serviceOrPath, const QDBusMessage& message) {
    items_ << (serviceOrPath.startsWith(QLatin1Char('/')) ? message.service() : serviceOrPath);
  }
  Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}

 private:
  QStringList items_;
};

class Host : public QObject {
  Q_OBJECT

 public:
  explicit Host(Watcher& watcher) : watcher_(watcher), input_(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&input_, &QSocketNotifier::activated, this, &Host::readCommand);
  }

 private:
  QDBusConnection bus() const { return QDBusConnection::sessionBus(); }

  QDBusMessage callItem(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(watcher_.newestService(), path, interface, method);
    call.setArguments(arguments);
    // Serves the item's own calls to the watcher while it waits: a program that asks
    // the watcher before it answers (say, removing its icon on the way out) would
    // otherwise wait on us as we wait on it.
    return bus().call(call, QDBus::BlockWithGui);
  }

  QString menuPath() {
    const QDBusMessage reply =
        callItem(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {kItemInterface, QStringLiteral("Menu")});
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
  }

  QList<MenuEntry> menuEntries() {
    QList<MenuEntry> entries;
    const QDBusMessage reply = callItem(menuPath(), kMenuInterface, QStringLiteral("GetLayout"),
                                        {0, -1, QStringList{QStringLiteral("label")}});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return entries;
    readLayout(reply.arguments().at(1).value<QDBusArgument>(), entries);
    return entries;
  }

  QString answer(const QString& command) {
    if (command == QLatin1String("count")) return QStringLiteral("count %1").arg(watcher_.registrations());
    if (command == QLatin1String("activate")) {
      const QDBusMessage reply =
          callItem(QStringLiteral("/StatusNotifierItem"), kItemInterface, QStringLiteral("Activate"), {0, 0});
      return reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("ok") : reply.errorMessage();
    }
    if (command == QLatin1String("labels")) {
      QStringList labels;
      for (const MenuEntry& entry : menuEntries()) labels << entry.label;
      return QStringLiteral("labels ") + labels.join(QLatin1Char('|'));
    }
    if (command.startsWith(QLatin1String("click "))) {
      const QString label = command.mid(6);
      for (const MenuEntry& entry : menuEntries()) {
        if (entry.label != label) continue;
        const QDBusMessage reply =
            callItem(menuPath(), kMenuInterface, QStringLiteral("Event"),
                     {entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
        return reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("ok") : reply.errorMessage();
      }
      return QStringLiteral("no entry ") + label;
    }
    return QStringLiteral("unknown ") + command;
  }

  void readCommand() {
    char line[512];
    if (!std::fgets(line, sizeof line, stdin)) {
      QCoreApplication::quit();
      return;
    }
    const QString reply = answer(QString::fromUtf8(line).trimmed());
    std::printf("%s\n", reply.toUtf8().constData());
    std::fflush(stdout);
  }

  Watcher& watcher_;
  QSocketNotifier input_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  Watcher watcher;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                          QDBusConnection::ExportAllContents) ||
      !bus.registerService(kWatcherService)) {
    std::printf("failed %s\n", bus.lastError().message().toUtf8().constData());
    return 1;
  }
  Host host(watcher);
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "fake_tray_host.moc"
