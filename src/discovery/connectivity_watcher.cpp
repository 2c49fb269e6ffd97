/*
 * Opens a non-blocking netlink socket, has the event loop tell when it is readable, and then
 * empties it into at most one `changed` signal. If the setup fails, the descriptor stays at -1 and
 * there is no notifier, so the object exists but stays silent.
 */
#include "discovery/connectivity_watcher.h"

#include "core/logging/logger.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelmora {

namespace {
const Logger log("NetworkInfo");

bool isConnectivityMessage(const nlmsghdr* header) {
  switch (header->nlmsg_type) {
    case RTM_NEWLINK:
    case RTM_DELLINK:
    case RTM_NEWADDR:
    case RTM_DELADDR:
      return true;
    default:
      return false;
  }
}
}  // namespace

ConnectivityWatcher::ConnectivityWatcher(QObject* parent) : QObject(parent) {
  fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd_ < 0) {
    log.warning(QStringLiteral("Failed to watch connectivity changes"), QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
    log.warning(QStringLiteral("Failed to watch connectivity changes"), QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd_);
    fd_ = -1;
    return;
  }
  notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &ConnectivityWatcher::drain);
}

ConnectivityWatcher::~ConnectivityWatcher() {
  // The notifier goes before the descriptor is closed, so the event loop never watches a closed or
  // reused number.
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
}

void ConnectivityWatcher::drain() {
  alignas(nlmsghdr) char buffer[16384];
  bool relevant = false;
  // Reads until the socket has nothing more to give, so a burst of messages ends in one signal.
  for (;;) {
    const ssize_t length = ::recv(fd_, buffer, sizeof buffer, 0);
    if (length < 0) {
      if (errno == EINTR) continue;
      // The kernel dropped messages we were too slow for: something changed.
      if (errno == ENOBUFS) relevant = true;
      break;
    }
    if (length == 0) break;
    int remaining = int(length);
    // One read can bring several messages; NLMSG_NEXT takes each one's aligned length off
    // `remaining`, and NLMSG_OK stops at the end or at a message that is cut short.
    for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      if (isConnectivityMessage(header)) relevant = true;
    }
  }
  if (relevant) emit changed();
}

}  // namespace pelmora
