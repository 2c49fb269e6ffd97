#pragma once

#include "ui/about/welcome_screen_model.h"
#include "ui/about/wheel_pager.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// Laid over the welcome pages: wheel and track-pad input turns the pages while there is
// a page that way; otherwise the input passes on to the scrolling content beneath.
class WelcomeWheelArea : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(pelmora::WelcomeScreenModel* model READ model WRITE setModel NOTIFY modelChanged FINAL)

 public:
  explicit WelcomeWheelArea(QQuickItem* parent = nullptr);

  WelcomeScreenModel* model() const { return model_; }
  void setModel(WelcomeScreenModel* model);

 signals:
  void modelChanged();

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  QPointer<WelcomeScreenModel> model_;
  WheelPager pager_;
};

}  // namespace pelmora
