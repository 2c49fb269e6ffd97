#include "ui/inbox/safe_file_copy.h"

#include "transfer/history/random_id.h"
#include "transfer/receive/file_saver.h"
#include "transfer/receive/file_system_error.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace pelmora {

namespace {

// Large enough for full-speed copies, small enough that a 2 GiB file costs no memory.
constexpr std::size_t chunkSize = 1 << 20;
constexpr mode_t copyMode = 0644;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closing reports late write errors (NFS, quotas), so it is checked.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void fail(const QString& message, const QString& path, int error = errno) {
  throw FileSystemError::fromErrno(message, path, error);
}

bool isSameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void writeAll(int fd, const char* data, std::size_t size, const QString& path) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(QStringLiteral("Cannot write file"), path);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Copies the open source into the new file; the source must not change meanwhile.
void copyContents(int from, const struct stat& sourceInfo, int to, const QString& source, const QString& temporary) {
  std::vector<char> buffer(chunkSize);
  qint64 copied = 0;
  for (;;) {
    const ssize_t read = ::read(from, buffer.data(), buffer.size());
    if (read < 0) {
      if (errno == EINTR) continue;
      fail(QStringLiteral("Cannot read file"), source);
    }
    if (read == 0) break;
    writeAll(to, buffer.data(), static_cast<std::size_t>(read), temporary);
    copied += read;
  }
  struct stat after {};
  if (::fstat(from, &after) != 0) fail(QStringLiteral("Cannot read file"), source);
  if (copied != sourceInfo.st_size || after.st_size != sourceInfo.st_size) {
    throw FileSystemError(QStringLiteral("The file changed while it was copied"), source);
  }
  if (::fsync(to) != 0) fail(QStringLiteral("Cannot write file"), temporary);
}

// Puts the temporary file at `target`, or at the first free numbered name beside it.
QString moveIntoPlace(const QString& temporary, const QString& target, bool overwrite) {
  if (overwrite) {
    struct stat existing {};
    if (::lstat(encoded(target).constData(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
      throw FileSystemError::fromErrno(QStringLiteral("Cannot copy file"), target, S_ISDIR(existing.st_mode) ? EISDIR : EEXIST);
    }
    if (::rename(encoded(temporary).constData(), encoded(target).constData()) != 0) {
      fail(QStringLiteral("Cannot copy file"), target);
    }
    return target;
  }
  const QString folder = FileSaver::folderOf(target);
  const QString name = FileSaver::nameOf(target);
  for (int n = 1; n <= FileSaver::maxNameAttempts; ++n) {
    const QString candidate = n == 1 ? target : folder + QLatin1Char('/') + FileSaver::numberedFileName(name, n);
    if (::renameat2(AT_FDCWD, encoded(temporary).constData(), AT_FDCWD, encoded(candidate).constData(),
                    RENAME_NOREPLACE) == 0) {
      return candidate;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
      // File systems without the flag: a hard link never replaces an existing name either.
      if (::link(encoded(temporary).constData(), encoded(candidate).constData()) == 0) {
        ::unlink(encoded(temporary).constData());
        return candidate;
      }
      error = errno;
    }
    if (error != EEXIST) fail(QStringLiteral("Cannot copy file"), candidate, error);
  }
  throw FileSystemError(
      QStringLiteral("Could not find an available file name after %1 attempts").arg(FileSaver::maxNameAttempts), target);
}

}  // namespace

SafeCopyResult copyFileSafely(const QString& source, const QString& target, bool overwrite) {
  Descriptor from(::open(encoded(source).constData(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) fail(QStringLiteral("Cannot open file"), source);
  struct stat sourceInfo {};
  if (::fstat(from.get(), &sourceInfo) != 0) fail(QStringLiteral("Cannot open file"), source);
  if (!S_ISREG(sourceInfo.st_mode)) throw FileSystemError::fromErrno(QStringLiteral("Cannot open file"), source, EISDIR);

  struct stat targetInfo {};
  if (::stat(encoded(target).constData(), &targetInfo) == 0 && isSameFile(sourceInfo, targetInfo)) {
    return SafeCopyResult{target, true};
  }

  const QString temporary = FileSaver::folderOf(target) + QStringLiteral("/.") + FileSaver::temporaryNameStem(FileSaver::nameOf(target)) +
                            QLatin1Char('.') + newRandomId() + QStringLiteral(".saving");
  Descriptor to(::open(encoded(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, copyMode));
  if (to.get() < 0) fail(QStringLiteral("Cannot create file"), target);
  try {
    copyContents(from.get(), sourceInfo, to.get(), source, temporary);
    if (::close(to.release()) != 0) fail(QStringLiteral("Cannot write file"), target);
    return SafeCopyResult{moveIntoPlace(temporary, target, overwrite), false};
  } catch (...) {
    ::unlink(encoded(temporary).constData());
    throw;
  }
}

}  // namespace pelmora
