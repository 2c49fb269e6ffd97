#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace pelmora {

class Logger;

// Starts `work` and lets it run on by itself, as a button's or a slot's action does:
// nobody waits for it. The function is kept in the task's frame, so it may outlive
// whoever started it. A failure ends the task and is logged on `log` as `what`;
// nothing reaches Qt's event loop.
void runDetached(const Logger& log, QString what, std::function<QCoro::Task<>()> work);

}  // namespace pelmora
