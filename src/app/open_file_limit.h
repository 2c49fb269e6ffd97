#pragma once

namespace pelmora {

// Raises this process's soft limit of open files to its hard limit. Every connection and
// every probe holds a descriptor, and the usual soft limit of 1,024 is reached long
// before the server's own connection caps. Answers the soft limit now in force.
long raiseOpenFileLimit();

}  // namespace pelmora
