#pragma once

#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pelmora {

// Makes a folder read-only while it lives. Tests may run as root, whom file modes do
// not stop, so the process also gives up overriding them for that time.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(QString path) : path_(std::move(path)), previous_(QFile::permissions(path_)) {
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    setDacOverride(false);
  }
  ~ReadOnlyFolder() {
    setDacOverride(true);
    QFile::setPermissions(path_, previous_);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  static void setDacOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (on) {
      data[0].effective |= bits & data[0].permitted;
    } else {
      data[0].effective &= ~bits;
    }
    syscall(SYS_capset, &header, data);
  }

  QString path_;
  QFileDevice::Permissions previous_;
};

}  // namespace pelmora
