/*
 * Represents a failed file operation as an exception. Its kind is derived once, from the errno
 * given at construction, while text() assembles the full wording on demand from whichever parts
 * are present; what() holds only the bare message.
 */
#include "transfer/receive/file_system_error.h"

#include <cerrno>
#include <cstring>

namespace pelmora {

namespace {

// Without an OS error, or with an errno not listed here such as ENOSPC, the kind stays general.
FileSystemError::Kind kindOf(const std::optional<OsError>& osError) {
  if (!osError) return FileSystemError::Kind::general;
  switch (osError->code) {
    case ENOENT: return FileSystemError::Kind::pathNotFound;
    case EEXIST: return FileSystemError::Kind::pathExists;
    case EACCES:
    case EPERM: return FileSystemError::Kind::pathAccess;
    default: return FileSystemError::Kind::general;
  }
}

QString kindName(FileSystemError::Kind kind) {
  switch (kind) {
    case FileSystemError::Kind::pathNotFound: return QStringLiteral("PathNotFoundException");
    case FileSystemError::Kind::pathExists: return QStringLiteral("PathExistsException");
    case FileSystemError::Kind::pathAccess: return QStringLiteral("PathAccessException");
    case FileSystemError::Kind::general: break;
  }
  return QStringLiteral("FileSystemException");
}

}  // namespace

QString OsError::text() const {
  if (message.isEmpty()) return QStringLiteral("OS Error: errno = ") + QString::number(code);
  return QStringLiteral("OS Error: ") + message + QStringLiteral(", errno = ") + QString::number(code);
}

// kind_ is declared before osError_, so kindOf() reads the argument before it is moved from;
// reordering the members would break that.
FileSystemError::FileSystemError(QString message, std::optional<QString> path, std::optional<OsError> osError)
    : std::runtime_error(message.toStdString()),
      kind_(kindOf(osError)),
      message_(std::move(message)),
      path_(std::move(path)),
      osError_(std::move(osError)) {}

FileSystemError FileSystemError::fromErrno(const QString& message, const QString& path, int errorNumber) {
  return FileSystemError(message, path, OsError{errorNumber, QString::fromLocal8Bit(std::strerror(errorNumber))});
}

QString FileSystemError::text() const {
  QString text = kindName(kind_);
  if (!message_.isEmpty()) {
    text += QStringLiteral(": ") + message_;
    // FileSaver::withoutLocalPaths replaces a path up to the next quote, so the closing quote
    // keeps the OS error after it from being swallowed.
    if (path_) text += QStringLiteral(", path = '") + *path_ + QLatin1Char('\'');
    if (osError_) text += QStringLiteral(" (") + osError_->text() + QLatin1Char(')');
  } else if (osError_) {
    // With no message the OS error comes first: ENOENT on "/a" gives "PathNotFoundException: OS
    // Error: No such file or directory, errno = 2, path = '/a'".
    text += QStringLiteral(": ") + osError_->text();
    if (path_) text += QStringLiteral(", path = '") + *path_ + QLatin1Char('\'');
  } else if (path_) {
    text += QStringLiteral(": ") + *path_;
  }
  return text;
}

}  // namespace pelmora
