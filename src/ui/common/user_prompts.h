#pragma once

#include "core/models/user_text.h"
#include "ui/common/ui_host.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace pelmora {

// The questions and notices every room shows through the host.

// A question counts as answered yes only when it closed with the boolean true: a
// dismissal, a cancel or any other value is no.
bool answeredYes(const RouteResult& answer);

// The yes-or-no dialog with a title and a text; true only when the user confirmed.
QCoro::Task<bool> confirm(UiHost& host, QString title, QString text);

// The same question as a bottom sheet with a confirm label of its own; `danger` gives
// the sheet and its button the error colours.
struct SheetQuestion {
  QString title;
  QString message;
  QString confirmLabel;
  bool danger = false;
};
QCoro::Task<bool> confirmInSheet(UiHost& host, SheetQuestion question);

// A notice of the engine or of a view in the snack bar, in the language shown now: an
// error in the error colours for 10 s, else a notice for 4 s with `action` as its
// button when given. Nothing shows while no root is mounted.
void showNotice(UiHost& host, const UserNotice& notice, std::optional<SnackBarAction> action = std::nullopt);
// The same with its text resolved already.
void showNotice(UiHost& host, UserNotice::Kind kind, const QString& text,
                std::optional<SnackBarAction> action = std::nullopt);

}  // namespace pelmora
