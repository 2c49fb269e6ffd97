#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pelmora {

class SettingsService;

// What confirming the password dialog does: none keeps the stored password; otherwise
// the password to store, none inside removing it.
using PasswordChange = std::optional<std::optional<QString>>;

// Whether the dialog may be confirmed: never with the lock on and no password at all.
bool canSavePassword(bool lockEnabled, const QString& typed, bool keepsStored);
// The lock off removes the password whatever was typed; a typed text is stored exactly
// as typed (blanks count); an empty field keeps the stored one.
PasswordChange passwordChangeOf(bool lockEnabled, const QString& typed);

// The inbox password dialog: the lock switch and the password field. The password is
// only ever handed to SettingsService, which keeps its digest.
class PasswordSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The settings page opens the dialog over its settings")
  Q_PROPERTY(bool lockEnabled READ lockEnabled WRITE setLockEnabled NOTIFY changed FINAL)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed FINAL)
  Q_PROPERTY(bool keepsStored READ keepsStored NOTIFY changed FINAL)
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed FINAL)

 public:
  PasswordSectionModel(SettingsService& settings, std::function<void(QString)> showError, QObject* parent = nullptr);

  bool lockEnabled() const { return lockEnabled_; }
  void setLockEnabled(bool on);
  QString text() const { return text_; }
  void setText(const QString& text);
  bool keepsStored() const { return keepsStored_; }
  bool canSave() const { return canSavePassword(lockEnabled_, text_, keepsStored_); }

  // Empties the field and lets go of the stored password.
  Q_INVOKABLE void clear();
  // Applies the dialog; true when it may close. A failed write is shown and keeps it open.
  Q_INVOKABLE bool save();

 signals:
  void changed();

 private:
  SettingsService& settings_;
  std::function<void(QString)> showError_;
  bool lockEnabled_;
  bool keepsStored_;
  QString text_;
};

}  // namespace pelmora
