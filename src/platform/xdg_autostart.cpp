/*
 * Turns login start on and off by writing or deleting one desktop entry in the config folder.
 * Turning it on first reads any entry already there and keeps it if its Exec line leads to an
 * existing executable file; turning it off deletes the entry whatever it holds. The file is read
 * afresh on each enabling call, with no cached state. A failed write or removal is logged and
 * answered with false.
 */
#include "platform/xdg_autostart.h"

#include "core/logging/logger.h"
#include "platform/desktop_entry_exec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace pelmora {

namespace {

const Logger log("AutoStartHelper");

const QString kFileName = QStringLiteral("pelmora.desktop");
const QString kExecKey = QStringLiteral("Exec=");

}  // namespace

// With an empty path the application object must already exist, since applicationFilePath depends
// on it.
XdgAutostart::XdgAutostart(QString executablePath, QString configFolder)
    : executablePath_(executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executablePath)),
      configFolder_(configFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                           : std::move(configFolder)) {}

QString XdgAutostart::entryPath() const {
  return QDir(configFolder_).filePath(QStringLiteral("autostart/") + kFileName);
}

std::optional<QString> XdgAutostart::entryText() const {
  const std::optional<QString> exec = desktopEntryExec(executablePath_, QString::fromLatin1(startupArgument));
  if (!exec) return std::nullopt;
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Pelmora\n") +
         kExecKey + *exec +
         QStringLiteral("\n"
                        "X-GNOME-Autostart-enabled=true\n");
}

bool XdgAutostart::setAutostart(bool enable) {
  if (!enable) return removeEntry();
  // An entry the user or an earlier run left is kept while it still starts something;
  // one whose program is gone (moved or uninstalled) would start nothing at login.
  if (entryRunsExistingProgram()) return true;
  return writeEntry();
}

bool XdgAutostart::entryRunsExistingProgram() const {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  bool inMainGroup = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    // Other groups, such as desktop actions, may have Exec lines of their own; each header
    // switches the flag, so those are passed over.
    if (line.startsWith(u'[')) inMainGroup = line == QStringLiteral("[Desktop Entry]");
    if (!inMainGroup || !line.startsWith(kExecKey)) continue;
    const std::optional<QString> program = desktopEntryProgram(line.mid(kExecKey.size()));
    // The first Exec line of the main group decides. One that yields no program makes setAutostart
    // write a new entry.
    if (!program) return false;
    const QFileInfo info(*program);
    // A relative program name fails here without a PATH search, and isFile keeps out folders,
    // which can carry the execute permission too.
    return info.isAbsolute() && info.isFile() && info.isExecutable();
  }
  return false;
}

bool XdgAutostart::writeEntry() const {
  const std::optional<QString> text = entryText();
  if (!text) {
    log.warning(QStringLiteral("Failed to save auto start entry"),
                QStringLiteral("the executable path holds a control character"));
    return false;
  }
  const QString folder = QFileInfo(entryPath()).absolutePath();
  // QSaveFile does not create folders, so this comes first; mkpath also succeeds when the folder
  // exists.
  if (!QDir().mkpath(folder)) {
    log.warning(QStringLiteral("Failed to save auto start entry"), QStringLiteral("cannot create ") + folder);
    return false;
  }
  // The data goes to a temporary file that replaces the entry at commit, so a failed write leaves
  // an earlier entry whole.
  QSaveFile file(entryPath());
  if (!file.open(QIODevice::WriteOnly) || file.write(text->toUtf8()) < 0 || !file.commit()) {
    log.warning(QStringLiteral("Failed to save auto start entry"), file.errorString());
    return false;
  }
  return true;
}

bool XdgAutostart::removeEntry() const {
  QFile file(entryPath());
  // A missing entry already is the wanted state and counts as success.
  if (!file.exists() || file.remove()) return true;
  log.warning(QStringLiteral("Failed to remove auto start entry"), file.errorString());
  return false;
}

}  // namespace pelmora
