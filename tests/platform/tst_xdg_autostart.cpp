// The login start as a freedesktop autostart entry, in a config folder of its own.

#include "core/settings/settings_state.h"
#include "platform/apply_autostart_setting.h"
#include "platform/desktop_entry_exec.h"
#include "platform/xdg_autostart.h"
#include "store_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace pelmora;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

QString readAll(const QString& path) {
  QFile file(path);
  // A missing file reads as empty text, so a comparison with the expected entry fails instead of
  // crashing.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

void writeText(const QString& path, const QString& text) {
  // QFile does not create folders, so the parent path is made first.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  // In a helper QVERIFY returns from the helper only. The failure is recorded, but the calling
  // test runs on.
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text.toUtf8());
}

// An executable file at `path`, so an entry naming it counts as live.
void makeExecutable(const QString& path) {
  writeText(path, QStringLiteral("#!/bin/sh\n"));
  // The execute bit is what matters: a file without it could not be started.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// desktop-file-validate's verdict and what it printed.
std::pair<int, QString> validate(const QString& path) {
  QProcess process;
  // Merges both output streams, so the validator's messages reach the test log whichever stream
  // they use.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("desktop-file-validate"), {path});
  // Covers a validator that is not installed as well as one that hangs. The -1 differs from the 0
  // of success, so the test fails with the reason.
  if (!process.waitForFinished(30000)) return {-1, process.errorString()};
  return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

}  // namespace

class XdgAutostartTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString config_;
  QString exe_;

  QString entryPath() const { return config_ + QStringLiteral("/autostart/pelmora.desktop"); }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    // Static, so the number keeps rising over all tests and data rows: config-1, config-2 and so
    // on. The folder is only named here, which leaves creating it to the code under test.
    static int run = 0;
    config_ = dir_.filePath(QStringLiteral("config-%1").arg(++run));
    exe_ = dir_.filePath(QStringLiteral("bin/pelmora"));
    makeExecutable(exe_);
  }

  void writesTheEntryThatValidates() {
    XdgAutostart autostart(exe_, config_);
    QCOMPARE(autostart.entryPath(), entryPath());
    QVERIFY(autostart.setAutostart(true));
    QCOMPARE(readAll(entryPath()), QStringLiteral("[Desktop Entry]\n"
                                                  "Type=Application\n"
                                                  "Name=Pelmora\n"
                                                  "Exec=\"%1\" /startup\n"
                                                  "X-GNOME-Autostart-enabled=true\n")
                                       .arg(exe_));
    // The text above fixes our own format, while the external validator checks it against the
    // desktop entry standard.
    const auto [status, output] = validate(entryPath());
    QVERIFY2(status == 0, qPrintable(output));
  }

  void usesXdgConfigHomeByDefault() {
    // The variable stays set for the rest of the process. The other tests pass their folder to the
    // constructor and do not depend on it.
    qputenv("XDG_CONFIG_HOME", config_.toUtf8());
    QCOMPARE(XdgAutostart(exe_).entryPath(), entryPath());
  }

  void enablingTwiceKeepsTheEntryUntouched() {
    XdgAutostart autostart(exe_, config_);
    QVERIFY(autostart.setAutostart(true));
    // A time far in the past, so that any rewrite shows as a newer one.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
    {
      QFile file(entryPath());
      // ReadWrite keeps the content. WriteOnly would truncate the entry, and the next call would
      // have good reason to write it again.
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QVERIFY(autostart.setAutostart(true));
    QCOMPARE(QFileInfo(entryPath()).lastModified(), old);
  }

  void keepsAnEntryThatStillStartsAProgram() {
    // The program and its argument differ from ours, but /bin/true can be started. Enabling must
    // respect such an entry and not replace it.
    const QString other = QStringLiteral("[Desktop Entry]\nType=Application\nName=Pelmora\nExec=/bin/true --x\n");
    writeText(entryPath(), other);
    QVERIFY(XdgAutostart(exe_, config_).setAutostart(true));
    QCOMPARE(readAll(entryPath()), other);
  }

  void rewritesAnEntryWhoseProgramIsGone_data() {
    QTest::addColumn<QString>("stale");
    QTest::newRow("moved executable")
        << QStringLiteral("[Desktop Entry]\nType=Application\nName=Pelmora\nExec=\"/gone/pelmora\" /startup\n");
    QTest::newRow("no Exec") << QStringLiteral("[Desktop Entry]\nType=Application\nName=Pelmora\n");
    // The Exec line names a program that exists, but it belongs to an action. Only one in the
    // [Desktop Entry] group counts.
    QTest::newRow("Exec in another group")
        << QStringLiteral("[Desktop Entry]\nName=Pelmora\n[Desktop Action x]\nExec=/bin/true\n");
    QTest::newRow("unclosed quote") << QStringLiteral("[Desktop Entry]\nExec=\"/bin/true\n");
    // A bare name is not looked up in PATH, so this entry counts as dead even though a program
    // called true exists.
    QTest::newRow("relative program") << QStringLiteral("[Desktop Entry]\nExec=true\n");
  }
  void rewritesAnEntryWhoseProgramIsGone() {
    QFETCH(QString, stale);
    writeText(entryPath(), stale);
    XdgAutostart autostart(exe_, config_);
    QVERIFY(autostart.setAutostart(true));
    // The result must be exactly the text the class would write for a new entry, with nothing left
    // of the stale one.
    QCOMPARE(readAll(entryPath()), *autostart.entryText());
  }

  void disablingRemovesTheEntry() {
    XdgAutostart autostart(exe_, config_);
    QVERIFY(autostart.setAutostart(true));
    QVERIFY(autostart.setAutostart(false));
    QVERIFY(!QFile::exists(entryPath()));
    // The entry is already gone, and disabling again still succeeds: what counts is that no entry
    // is left.
    QVERIFY(autostart.setAutostart(false));
  }

  void failureAnswersFalseWithAWarning_data() {
    // Each row causes one failure. An empty program stands for the working executable from init.
    QTest::addColumn<bool>("blockFolder");
    QTest::addColumn<QString>("program");
    QTest::newRow("folder cannot be made") << true << QString();
    QTest::newRow("newline in the path") << false << QStringLiteral("/opt/a\nb/pelmora");
  }
  void failureAnswersFalseWithAWarning() {
    QFETCH(bool, blockFolder);
    QFETCH(QString, program);
    // A file where the folder belongs: even root cannot make the folder there.
    if (blockFolder) writeText(config_ + QStringLiteral("/autostart"), QStringLiteral("x"));
    // Opened before the attempt so that its warning is captured.
    LogCapture logs;
    XdgAutostart autostart(program.isEmpty() ? exe_ : program, config_);
    QVERIFY(!autostart.setAutostart(true));
    QVERIFY(logs.hasWarning(QStringLiteral("AutoStartHelper"), QStringLiteral("Failed to save auto start entry")));
    QVERIFY(!QFileInfo(entryPath()).isFile());
  }

  void appliesTheStoredSetting() {
    XdgAutostart autostart(exe_, config_);
    SettingsState settings;
    // Both directions run on the same object, so switching off has to undo what switching on
    // wrote.
    settings.autostart = true;
    QVERIFY(applyAutostartSetting(autostart, settings));
    QVERIFY(QFile::exists(entryPath()));
    settings.autostart = false;
    QVERIFY(applyAutostartSetting(autostart, settings));
    QVERIFY(!QFile::exists(entryPath()));
  }

  // Two layers of escaping apply. Quoting puts a backslash before a double quote, backtick, dollar
  // or backslash, and the string format of the file then doubles each backslash. So $ ends up
  // behind two backslashes, and one backslash becomes four. A percent sign is doubled because a
  // single one starts a field code such as %f.
  void quotesExecByTheDesktopEntryRules_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<std::optional<QString>>("exec");
    const auto row = [](const char* name, const QString& program, std::optional<QString> exec) {
      QTest::newRow(name) << program << exec;
    };
    row("plain", QStringLiteral("/usr/bin/pelmora"), QStringLiteral("\"/usr/bin/pelmora\" /startup"));
    row("blank", QStringLiteral("/opt/my apps/pelmora"), QStringLiteral("\"/opt/my apps/pelmora\" /startup"));
    row("double quote", QStringLiteral("/opt/a\"b/pelmora"), QStringLiteral("\"/opt/a\\\\\"b/pelmora\" /startup"));
    row("dollar", QStringLiteral("/opt/$HOME/pelmora"), QStringLiteral("\"/opt/\\\\$HOME/pelmora\" /startup"));
    row("backtick", QStringLiteral("/opt/`id`/pelmora"), QStringLiteral("\"/opt/\\\\`id\\\\`/pelmora\" /startup"));
    row("backslash", QStringLiteral("/opt/a\\b/pelmora"), QStringLiteral("\"/opt/a\\\\\\\\b/pelmora\" /startup"));
    row("percent", QStringLiteral("/opt/100%/pelmora"), QStringLiteral("\"/opt/100%%/pelmora\" /startup"));
    row("single quote and semicolon", QStringLiteral("/opt/it's;x/pelmora"),
        QStringLiteral("\"/opt/it's;x/pelmora\" /startup"));
    row("non-ASCII", QStringLiteral("/opt/ünï/pelmora"), QStringLiteral("\"/opt/ünï/pelmora\" /startup"));
    // Control characters, from the newline to delete (0x7f), make the path unusable and give no
    // Exec value, as does an empty path.
    row("newline", QStringLiteral("/opt/a\nb"), std::nullopt);
    row("tab", QStringLiteral("/opt/a\tb"), std::nullopt);
    row("escape", QStringLiteral("/opt/a\x1b[0m"), std::nullopt);
    row("delete", QStringLiteral("/opt/a\x7f"), std::nullopt);
    row("empty", QString(), std::nullopt);
  }
  void quotesExecByTheDesktopEntryRules() {
    QFETCH(QString, program);
    QFETCH(std::optional<QString>, exec);
    QCOMPARE(desktopEntryExec(program, QStringLiteral("/startup")), exec);
    // Refused paths have nothing to read back or to write.
    if (!exec) return;
    // The reader gives back the very path, and the whole entry still validates.
    QCOMPARE(desktopEntryProgram(*exec), std::optional<QString>(program));
    // The program need not exist for its own entry to be written. Each row gets a new config
    // folder from init, so no earlier entry is found and kept.
    XdgAutostart autostart(program, config_);
    QVERIFY(autostart.setAutostart(true));
    const auto [status, output] = validate(entryPath());
    QVERIFY2(status == 0, qPrintable(output));
  }
};

QTEST_GUILESS_MAIN(XdgAutostartTest)
#include "tst_xdg_autostart.moc"
