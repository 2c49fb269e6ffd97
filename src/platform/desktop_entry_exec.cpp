/*
 * Writes and reads the Exec value through two layers of escaping: the quoting of the command line
 * inside, the key file's own escapes outside. Reading must undo them in the reverse order. A
 * program /opt/a$b becomes "/opt/a\$b" when quoted and "/opt/a\\$b" in the file; reading first
 * halves the backslashes, then drops the one before the dollar sign.
 */
#include "platform/desktop_entry_exec.h"

#include <algorithm>

namespace pelmora {

namespace {

bool hasControlCharacter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

bool escapedInQuotes(QChar c) { return c == u'"' || c == u'`' || c == u'$' || c == u'\\'; }

QString quotedArgument(const QString& argument) {
  QString quoted(u'"');
  for (const QChar c : argument) {
    if (escapedInQuotes(c)) quoted += u'\\';
    quoted += c;
  }
  quoted += u'"';
  return quoted.replace(u'%', QStringLiteral("%%"));
}

// A string value of a key file: only the backslash needs escaping in what we write.
QString keyFileEscaped(QString value) { return value.replace(u'\\', QStringLiteral("\\\\")); }

QString keyFileUnescaped(const QString& value) {
  QString plain;
  for (qsizetype i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] != u'\\' || i + 1 == value.size()) {
      plain += value[i];
      continue;
    }
    const QChar next = value[++i];
    if (next == u's') plain += u' ';
    else if (next == u'n') plain += u'\n';
    else if (next == u't') plain += u'\t';
    else if (next == u'r') plain += u'\r';
    else plain += next;
  }
  return plain;
}

}  // namespace

std::optional<QString> desktopEntryExec(const QString& program, const QString& argument) {
  if (program.isEmpty() || hasControlCharacter(program)) return std::nullopt;
  // The argument is joined on without quoting, so it has to be a plain word that needs none.
  return keyFileEscaped(quotedArgument(program) + u' ' + argument);
}

std::optional<QString> desktopEntryProgram(const QString& execValue) {
  const QString exec = keyFileUnescaped(execValue).trimmed();
  if (exec.isEmpty()) return std::nullopt;
  QString program;
  if (exec.front() != u'"') {
    program = exec.section(u' ', 0, 0);
  } else {
    qsizetype i = 1;
    for (; i < exec.size() && exec[i] != u'"'; ++i) {
      // A backslash before any other character is an ordinary one and stays in the program.
      if (exec[i] == u'\\' && i + 1 < exec.size() && escapedInQuotes(exec[i + 1])) ++i;
      program += exec[i];
    }
    if (i == exec.size()) return std::nullopt;  // the closing quote is missing
  }
  program.replace(QStringLiteral("%%"), QStringLiteral("%"));
  if (program.isEmpty()) return std::nullopt;
  return program;
}

}  // namespace pelmora
