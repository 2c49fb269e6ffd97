#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace pelmora {

// SIGTERM and SIGINT delivered on the event loop (through a self-pipe), so the program
// can tell the network it leaves and write what it holds before it ends.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  TerminationSignals();
  ~TerminationSignals() override;

 signals:
  void terminationRequested();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace pelmora
