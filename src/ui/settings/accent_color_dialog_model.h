#pragma once

#include "core/subscription.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace pelmora {

class SettingsService;

// The accent colour dialog over the stored colour. Each choice is stored at once (a
// wheel drag once, when it ends); cancel puts back the colour the dialog opened with.
class AccentColorDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The settings page opens the dialog over its settings")
  Q_PROPERTY(QColor color READ color NOTIFY colorChanged FINAL)
  Q_PROPERTY(bool systemColor READ systemColor NOTIFY colorChanged FINAL)
  Q_PROPERTY(int swatchIndex READ swatchIndex NOTIFY colorChanged FINAL)
  Q_PROPERTY(QString hexText READ hexText NOTIFY colorChanged FINAL)
  Q_PROPERTY(QString hexError READ hexError NOTIFY hexErrorChanged FINAL)
  Q_PROPERTY(QVariantList swatchColors READ swatchColors CONSTANT FINAL)

 public:
  // `platformColor`: the desktop's accent, shown while no colour is stored.
  AccentColorDialogModel(SettingsService& settings, std::optional<std::uint32_t> platformColor,
                         std::function<void(QString)> showError, QObject* parent = nullptr);
  ~AccentColorDialogModel() override;

  // The stored colour, else the platform's, else the product's own.
  QColor color() const;
  bool systemColor() const;
  // The swatch of the shown colour, carrying the check mark; -1 for none.
  int swatchIndex() const;
  QString hexText() const;
  QString hexError() const { return hexError_; }
  static QVariantList swatchColors();

  // Stores the colour, made opaque.
  Q_INVOKABLE void applyColor(const QColor& color);
  Q_INVOKABLE void applySwatch(int index);
  // Six hex digits, a leading "#" allowed; anything else shows the error and changes
  // nothing. Answers whether the code was taken.
  Q_INVOKABLE bool applyHex(const QString& text);
  // Checked (no stored colour) stores the product's own colour; unchecked goes back to
  // the system's.
  Q_INVOKABLE void toggleSystemColor();
  Q_INVOKABLE void cancel();

 signals:
  void colorChanged();
  void hexErrorChanged();

 private:
  void store(std::optional<std::uint32_t> argb);
  void setHexError(const QString& text);

  SettingsService& settings_;
  std::optional<std::uint32_t> platformColor_;
  std::function<void(QString)> showError_;
  const std::optional<std::uint32_t> initialColor_;
  QString hexError_;
  Subscription listener_;
};

}  // namespace pelmora
