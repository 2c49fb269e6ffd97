#pragma once

#include "ui/about/welcome_screen_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace pelmora {

class PersistenceService;

struct WelcomeGateModelDependencies {
  UiHost& host;
  std::function<std::optional<QString>()> storedLanguage;
  std::function<void(const std::optional<QString>&)> applyLanguage;
  // Read once, when the gate is made.
  std::function<bool()> isWelcomeCompleted;
  // Stores the flag; throws when the store cannot be written.
  std::function<void()> setWelcomeCompleted;
};

// Whether the welcome pages lie over the home page: from the first start until they
// are finished once. The home page is built beneath them all along.
class WelcomeGateModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application builds the welcome gate")
  Q_PROPERTY(bool showWelcome READ showWelcome NOTIFY showWelcomeChanged FINAL)
  Q_PROPERTY(pelmora::WelcomeScreenModel* screen READ screen CONSTANT FINAL)

 public:
  explicit WelcomeGateModel(WelcomeGateModelDependencies dependencies, QObject* parent = nullptr);

  bool showWelcome() const { return showWelcome_; }
  WelcomeScreenModel* screen() { return screen_.get(); }

  // Stores the flag, then takes the welcome away; a failed write leaves it shown.
  QCoro::Task<> complete();

 signals:
  void showWelcomeChanged();

 private:
  WelcomeGateModelDependencies dependencies_;
  bool showWelcome_;
  std::unique_ptr<WelcomeScreenModel> screen_;
};

}  // namespace pelmora
