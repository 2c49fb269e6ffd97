#pragma once

#include <QString>

#include <optional>

namespace pelmora {

// The Exec value of a desktop entry, as the key file holds it, that runs `program` with
// `argument`: the program quoted with `"` `` ` `` `$` `\` escaped and `%` doubled, then
// escaped for the key file. None when the program path holds a control character, which
// no key file line can carry safely.
std::optional<QString> desktopEntryExec(const QString& program, const QString& argument);

// The program an Exec value (as the key file holds it) runs, or none when it names none.
std::optional<QString> desktopEntryProgram(const QString& execValue);

}  // namespace pelmora
