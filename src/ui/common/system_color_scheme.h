#pragma once

#include <QObject>

namespace pelmora {

// The desktop's light/dark preference, which the theme follows in system mode.
class SystemColorScheme : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual bool prefersDark() const = 0;

 signals:
  void changed();
};

}  // namespace pelmora
