/*
 * Works on a private copy of one paired device's name and permissions and turns it into an edit on
 * save. Permission setters write straight into the copy. The name travels further: typed text
 * stays apart until the name rule turns it into the shown name and the custom flag, which save
 * reads.
 */
#include "ui/devices/favorite_device_editor.h"

#include "ui/common/display_text.h"

namespace pelmora {

// The members are initialised in declaration order: `device_` comes first because the others read
// it, and `shownName_` comes before `nameText_`.
FavoriteDeviceEditor::FavoriteDeviceEditor(FavoriteDevice device, QObject* parent)
    : QObject(parent),
      device_(std::move(device)),
      edit_{device_.editedAlias, device_.allowUpload, device_.allowOverwrite, device_.hideDevice},
      shownName_(device_.editedAlias.value_or(device_.alias)),
      customName_(device_.editedAlias.has_value()),
      nameText_(shownName_) {}

QString FavoriteDeviceEditor::shownName() const { return displayPeerText(shownName_); }

void FavoriteDeviceEditor::setNameText(const QString& text) {
  if (text == nameText_) return;
  nameText_ = text;
  emit nameTextChanged();
}

void FavoriteDeviceEditor::setAllowUpload(bool allow) {
  if (allow == edit_.allowUpload) return;
  edit_.allowUpload = allow;
  emit permissionsChanged();
}

void FavoriteDeviceEditor::setAllowOverwrite(bool allow) {
  if (allow == edit_.allowOverwrite) return;
  edit_.allowOverwrite = allow;
  emit permissionsChanged();
}

void FavoriteDeviceEditor::setHideDevice(bool hide) {
  if (hide == edit_.hideDevice) return;
  edit_.hideDevice = hide;
  emit permissionsChanged();
}

void FavoriteDeviceEditor::startEditing() {
  if (editing_) return;
  editing_ = true;
  emit editingChanged();
}

void FavoriteDeviceEditor::applyNameRule() {
  // The typed text is kept as typed, blanks included; only a blank field counts as none.
  if (nameText_.trimmed().isEmpty()) {
    customName_ = false;
    shownName_ = device_.alias;
  } else {
    customName_ = true;
    shownName_ = nameText_;
  }
  emit nameChanged();
}

void FavoriteDeviceEditor::commitName() {
  applyNameRule();
  // With alias "Phone" and a field of two spaces, the rule falls back to "Phone" and the field is
  // refilled with it.
  if (!customName_) setNameText(device_.alias);
  if (editing_) {
    editing_ = false;
    emit editingChanged();
  }
}

void FavoriteDeviceEditor::save() {
  // A save with the field still open takes the typed name too; otherwise uncommitted text would be
  // lost.
  if (editing_) applyNameRule();
  FavoriteDeviceEdit edit = edit_;
  edit.editedAlias = customName_ ? std::optional<QString>(shownName_) : std::nullopt;
  // Set before the signal, so a handler of `saved` can already read the result.
  result_ = edit;
  emit saved();
}

void FavoriteDeviceEditor::cancel() {
  result_.reset();
  emit canceled();
}

}  // namespace pelmora
