/*
 * Turns one set of InfoFacts into label and value rows, and those rows into one plain text.
 * formatInfoText builds its blocks from infoRows, so the copied text keeps the labels and order of
 * the rows. The functions hold no state and work from their arguments alone.
 */
#include "ui/about/info_text.h"

#include "l10n/translations.h"

namespace pelmora {
namespace {

const QString kNone = QStringLiteral("-");

// A list that is present but empty gives an empty value here; the window's text stands in only
// when there is no list. formatInfoText therefore resets an empty list before it asks for the
// rows.
QString displaysValue(const InfoFacts& facts) {
  return facts.displays ? facts.displays->join(QLatin1Char('\n')) : facts.windowText;
}

}  // namespace

QString addressesText(const std::vector<QString>& localIps) {
  if (localIps.empty()) return kNone;
  return QStringList(localIps.begin(), localIps.end()).join(QLatin1Char('\n'));
}

QString commandLineText(const QString& executable, const QStringList& arguments) {
  if (arguments.isEmpty()) return executable;
  return executable + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
}

QString operatingSystemText(const QString& distribution, const QString& kernelVersion, const QString& localeName) {
  return QStringLiteral("Linux\n%1 %2\n%3").arg(distribution, kernelVersion, localeName);
}

QString settingsText(const SettingsState& settings, const QString& mask) {
  SettingsState shown = settings;
  // Masks the copy, not the caller's settings. An unset or empty hash stays as it is, so the text
  // still tells whether a password is set.
  if (shown.passwordHash && !shown.passwordHash->isEmpty()) shown.passwordHash = mask;
  const QString text = toText(shown);
  const QString prefix = QString::fromLatin1(RecordTraits<SettingsState>::name) + QLatin1Char('(');
  // Cuts the record's name with its opening bracket and the closing bracket, then puts braces
  // around the rest: "X(a: 1)" has a prefix of 2 characters, mid(2, 4) keeps "a: 1", and the
  // result is "{a: 1}".
  return QLatin1Char('{') + text.mid(prefix.size(), text.size() - prefix.size() - 1) + QLatin1Char('}');
}

std::vector<InfoRow> infoRows(const InfoFacts& facts, const Translations& texts) {
  return {
      {texts.deviceNameLabel(), facts.deviceName},
      {texts.ipLabel(), addressesText(facts.localIps)},
      {texts.portLabel(), QString::number(facts.port)},
      {texts.osLabel(), facts.operatingSystem},
      {texts.commandLine(), commandLineText(facts.executable, facts.arguments)},
      {texts.systemInfo(), facts.deviceInformation.value_or(kNone)},
      {texts.displays(), displaysValue(facts)},
      {texts.settings(), settingsText(facts.settings, texts.maskedPassword())},
  };
}

QString formatInfoText(const InfoFacts& facts, const Translations& texts) {
  InfoFacts copied = facts;
  if (copied.displays && copied.displays->isEmpty()) copied.displays.reset();
  QStringList blocks;
  for (const InfoRow& row : infoRows(copied, texts)) blocks << row.label + QLatin1Char('\n') + row.value;
  return blocks.join(QStringLiteral("\n\n"));
}

}  // namespace pelmora
