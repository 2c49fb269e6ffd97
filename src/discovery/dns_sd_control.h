#pragma once

#include <QCoro/QCoroTask>

namespace pelmora {

// The DNS-SD steps a discovery restart and a smart scan take: the advertisement of the
// running server and the browse for peers. MdnsService serves them; none of them fails
// towards the caller.
class DnsSdControl {
 public:
  virtual ~DnsSdControl() = default;
  virtual QCoro::Task<> startAdvertising(int port) = 0;
  virtual QCoro::Task<> stopAdvertising() = 0;
  virtual QCoro::Task<> startBrowse() = 0;
  virtual QCoro::Task<> stopBrowse() = 0;
};

}  // namespace pelmora
