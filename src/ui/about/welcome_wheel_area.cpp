/*
 * Passes wheel events through a WheelPager and turns the page when it reports a step and the model
 * claims it. An event that is not claimed is ignored, so Qt can offer it to the items beneath.
 */
#include "ui/about/welcome_wheel_area.h"

#include <QWheelEvent>

namespace pelmora {
namespace {

ScrollPhase phaseOf(Qt::ScrollPhase phase) {
  switch (phase) {
    case Qt::ScrollBegin: return ScrollPhase::begin;
    case Qt::ScrollUpdate: return ScrollPhase::update;
    case Qt::ScrollEnd: return ScrollPhase::end;
    case Qt::ScrollMomentum: return ScrollPhase::momentum;
    case Qt::NoScrollPhase: break;
  }
  return ScrollPhase::none;
}

}  // namespace

WelcomeWheelArea::WelcomeWheelArea(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
}

void WelcomeWheelArea::setModel(WelcomeScreenModel* model) {
  if (model_ == model) return;
  model_ = model;
  emit modelChanged();
}

void WelcomeWheelArea::wheelEvent(QWheelEvent* event) {
  const WheelInput input{.angleDelta = event->angleDelta(),
                         .pixelDelta = event->pixelDelta(),
                         .phase = phaseOf(event->phase()),
                         .timestampMs = qint64(event->timestamp())};
  // Fed before the checks below, so the pager's gesture and notch counts also follow events that
  // are passed on.
  const int step = pager_.feed(input);
  if (!model_) {
    event->ignore();
    return;
  }
  // Part of a notch gives no step yet but has a direction. Scrolling up on the first page gives
  // -1, which has no target, so the event is left to the content unless a change is running.
  const int direction = step != 0 ? step : WheelPager::directionOf(input);
  if (!model_->claimsStep(direction)) {
    event->ignore();
    return;
  }
  event->accept();
  if (step != 0) model_->goToPage(model_->currentPage() + step);
}

}  // namespace pelmora
