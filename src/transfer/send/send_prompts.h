#pragma once

#include "core/models/user_text.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

namespace pelmora {

// What the password or PIN dialog shows.
struct PasswordPrompt {
  UserText message;  // "{name} is locked" first, "Incorrect password. Try again." later
  bool errorStyle = false;
  bool numeric = false;

  friend bool operator==(const PasswordPrompt&, const PasswordPrompt&) = default;
};

// The end-of-upload summary sheet.
struct UploadSummary {
  QString name;
  int finished = 0;
  int failed = 0;
  qint64 totalBytes = 0;
  qint64 durationMs = 0;

  friend bool operator==(const UploadSummary&, const UploadSummary&) = default;
};

// The sending side's questions and notices to its user. The screens implement it; while
// no screen is mounted (isMounted false) nothing is shown and no question is asked. The
// questions take their arguments by value: they outlive the caller's state while open.
class SendPrompts {
 public:
  virtual ~SendPrompts() = default;

  virtual bool isMounted() const = 0;
  virtual void showNotice(const UserNotice& notice) = 0;

  // "Pair with {name}?"; true only when the user confirmed.
  virtual QCoro::Task<bool> confirmPairing(QString name) = 0;
  // The typed password or PIN; none when the dialog was dismissed.
  virtual QCoro::Task<std::optional<QString>> askPassword(PasswordPrompt prompt) = 0;
  // Whether to replace the listed files (one name per line); none cancels the upload.
  virtual QCoro::Task<std::optional<bool>> askOverwrite(QString names) = 0;
  // Offered when the tapped device already has a session; true cancels it.
  virtual QCoro::Task<bool> askCancelSession(QString alias, QString sessionId) = 0;
  // Shown until closed; true asks to clear the sent files from the selection.
  virtual QCoro::Task<bool> showUploadSummary(UploadSummary summary) = 0;
};

}  // namespace pelmora
