#pragma once

#include "core/favorites/favorite_device_edit.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pelmora {

// The paired-device dialog's state: a private copy of the name and the three
// permissions; nothing is stored here. `save` ends with `saved`, after which `result`
// holds the edit; `cancel` (and a tap outside) ends with `canceled` and no result.
class FavoriteDeviceEditor : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made for one paired device by the screen that opens the dialog")
  // The title when not editing; shown as peer text.
  Q_PROPERTY(QString shownName READ shownName NOTIFY nameChanged FINAL)
  Q_PROPERTY(bool customName READ customName NOTIFY nameChanged FINAL)
  Q_PROPERTY(bool editing READ editing NOTIFY editingChanged FINAL)
  // The name field's text, as typed.
  Q_PROPERTY(QString nameText READ nameText WRITE setNameText NOTIFY nameTextChanged FINAL)
  Q_PROPERTY(bool allowUpload READ allowUpload WRITE setAllowUpload NOTIFY permissionsChanged FINAL)
  Q_PROPERTY(bool allowOverwrite READ allowOverwrite WRITE setAllowOverwrite NOTIFY permissionsChanged FINAL)
  Q_PROPERTY(bool hideDevice READ hideDevice WRITE setHideDevice NOTIFY permissionsChanged FINAL)

 public:
  explicit FavoriteDeviceEditor(FavoriteDevice device, QObject* parent = nullptr);

  QString shownName() const;
  bool customName() const { return customName_; }
  bool editing() const { return editing_; }
  QString nameText() const { return nameText_; }
  bool allowUpload() const { return edit_.allowUpload; }
  bool allowOverwrite() const { return edit_.allowOverwrite; }
  bool hideDevice() const { return edit_.hideDevice; }

  void setNameText(const QString& text);
  void setAllowUpload(bool allow);
  void setAllowOverwrite(bool allow);
  void setHideDevice(bool hide);

  Q_INVOKABLE void startEditing();
  // Enter or the done button: the name rule, and a blank field shows the alias again.
  Q_INVOKABLE void commitName();
  Q_INVOKABLE void save();
  Q_INVOKABLE void cancel();

  const FavoriteDevice& device() const { return device_; }
  // The edit once saved; none before and after a cancel.
  const std::optional<FavoriteDeviceEdit>& result() const { return result_; }

 signals:
  void nameChanged();
  void editingChanged();
  void nameTextChanged();
  void permissionsChanged();
  void saved();
  void canceled();

 private:
  void applyNameRule();

  FavoriteDevice device_;
  FavoriteDeviceEdit edit_;
  QString shownName_;
  bool customName_ = false;
  bool editing_ = false;
  QString nameText_;
  std::optional<FavoriteDeviceEdit> result_;
};

}  // namespace pelmora
