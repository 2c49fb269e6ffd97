#pragma once

#include <QString>

#include <exception>

namespace pelmora {

// The text of a caught failure, for log lines and the network log.
QString errorText(std::exception_ptr error);
inline QString currentErrorText() { return errorText(std::current_exception()); }

}  // namespace pelmora
