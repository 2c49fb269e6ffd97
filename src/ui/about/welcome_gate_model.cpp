/*
 * Decides at construction whether the welcome shows, and owns the screen model whose end runs
 * complete().
 */
#include "ui/about/welcome_gate_model.h"

#include "core/logging/logger.h"

namespace pelmora {
namespace {

const Logger log("WelcomeGate");

}  // namespace

WelcomeGateModel::WelcomeGateModel(WelcomeGateModelDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), showWelcome_(!dependencies_.isWelcomeCompleted()) {
  screen_ = std::make_unique<WelcomeScreenModel>(WelcomeScreenModelDependencies{
      .host = dependencies_.host,
      .storedLanguage = dependencies_.storedLanguage,
      .applyLanguage = dependencies_.applyLanguage,
      .onDone = [this] { return complete(); },
  });
}

QCoro::Task<> WelcomeGateModel::complete() {
  // Must come before the state changes: if it throws, showWelcome_ stays true and the error
  // reaches the screen's runFinish, which shows it and allows another try.
  dependencies_.setWelcomeCompleted();
  log.info(QStringLiteral("The welcome pages are done"));
  if (!showWelcome_) co_return;
  showWelcome_ = false;
  emit showWelcomeChanged();
}

}  // namespace pelmora
