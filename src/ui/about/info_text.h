#pragma once

#include "core/settings/settings_state.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pelmora {

class Translations;

// One fact of the information page: a bold label and its value below.
struct InfoRow {
  QString label;
  QString value;
  friend bool operator==(const InfoRow&, const InfoRow&) = default;
};

// What the information page shows, gathered at one moment.
struct InfoFacts {
  QString deviceName;
  std::vector<QString> localIps;
  int port = 0;
  QString operatingSystem;
  QString executable;
  QStringList arguments;
  // None until this machine's record was read.
  std::optional<QString> deviceInformation;
  // One line per display; none when the list could not be read.
  std::optional<QStringList> displays;
  // The window's own size and scale, in place of a display list.
  QString windowText;
  SettingsState settings;
};

// The addresses one a line, "-" when there is none.
QString addressesText(const std::vector<QString>& localIps);
// The executable's path, then a blank and the arguments joined by blanks.
QString commandLineText(const QString& executable, const QStringList& arguments);
// "Linux", the distribution with the kernel's version, the locale's name, one a line.
QString operatingSystemText(const QString& distribution, const QString& kernelVersion, const QString& localeName);
// "{deviceName: …, port: …, …}" with the password hash replaced by `mask` when set.
QString settingsText(const SettingsState& settings, const QString& mask);

// The rows in page order: device name, addresses, port, operating system, command
// line, device information, displays, settings.
std::vector<InfoRow> infoRows(const InfoFacts& facts, const Translations& texts);
// Label and value on two lines per row, the rows separated by an empty line. The
// displays block holds the display lines when there are any, else the window's text.
QString formatInfoText(const InfoFacts& facts, const Translations& texts);

}  // namespace pelmora
