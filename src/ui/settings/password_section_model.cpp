/*
 * Holds the password dialog's switch and typed text and turns them into at most one write when
 * saved. canSavePassword guards the save and passwordChangeOf picks what to write. One signal
 * serves all the properties because canSave depends on the other three.
 */
#include "ui/settings/password_section_model.h"

#include "core/logging/logger.h"
#include "core/settings/settings_service.h"

namespace pelmora {

namespace {
const Logger log("Settings");
}

bool canSavePassword(bool lockEnabled, const QString& typed, bool keepsStored) {
  // With the lock on, an empty field passes only while a stored password is kept; with the lock
  // off everything passes.
  return !lockEnabled || !typed.isEmpty() || keepsStored;
}

PasswordChange passwordChangeOf(bool lockEnabled, const QString& typed) {
  // The outer optional is set and the inner one empty, which means remove; the last return leaves
  // the outer one empty, which means no change.
  if (!lockEnabled) return std::optional<QString>();
  if (!typed.isEmpty()) return std::optional<QString>(typed);
  return std::nullopt;
}

// keepsStored_ is initialised from lockEnabled_, so lockEnabled_ must stay declared before it in
// the class.
PasswordSectionModel::PasswordSectionModel(SettingsService& settings, std::function<void(QString)> showError,
                                           QObject* parent)
    : QObject(parent),
      settings_(settings),
      showError_(std::move(showError)),
      lockEnabled_(settings.state().passwordHash.has_value()),
      keepsStored_(lockEnabled_) {}

void PasswordSectionModel::setLockEnabled(bool on) {
  if (lockEnabled_ == on) return;
  lockEnabled_ = on;
  emit changed();
}

void PasswordSectionModel::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  emit changed();
}

void PasswordSectionModel::clear() {
  text_.clear();
  // With the lock still on, saving is now blocked until a text is typed; the stored password
  // itself is untouched until save.
  keepsStored_ = false;
  emit changed();
}

bool PasswordSectionModel::save() {
  if (!canSave()) return false;
  const PasswordChange change = passwordChangeOf(lockEnabled_, text_);
  // Keeping the stored password needs no write, yet the dialog may close.
  if (!change) return true;
  try {
    settings_.setPassword(*change);
  } catch (const std::exception& error) {
    // The reason only: the password itself is never written anywhere.
    log.warning(QStringLiteral("Storing the inbox password failed"), QString::fromUtf8(error.what()));
    if (showError_) showError_(QString::fromUtf8(error.what()));
    return false;
  }
  return true;
}

}  // namespace pelmora
