#pragma once

#include "core/models/user_text.h"

#include <QString>

namespace pelmora {

// A notice's text in the current language, the peer's name in it in display form: the
// receive side's notices and the send side's show a sender's alias the same way.
QString noticeText(const UserText& text);

}  // namespace pelmora
