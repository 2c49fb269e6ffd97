#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace pelmora {

// Whether the windowing system can be reached at all. Qt aborts when its platform
// plugin finds no display; the program ends with a plain message instead.
bool hasDisplay(const QProcessEnvironment& environment, const QStringList& arguments);

}  // namespace pelmora
