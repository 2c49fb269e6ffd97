#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace pelmora {

// The operating system's part of a failed file operation.
struct OsError {
  int code = 0;  // errno
  QString message;

  // "OS Error: <message>, errno = <code>", or "OS Error: errno = <code>" without a message.
  QString text() const;
};

// A failed file operation, told the way the API's error bodies show it.
class FileSystemError : public std::runtime_error {
 public:
  enum class Kind { general, pathNotFound, pathExists, pathAccess };

  FileSystemError(QString message, std::optional<QString> path = std::nullopt,
                  std::optional<OsError> osError = std::nullopt);

  // From the errno of a failed call; the kind follows the error.
  static FileSystemError fromErrno(const QString& message, const QString& path, int errorNumber);

  Kind kind() const { return kind_; }
  const QString& message() const { return message_; }
  const std::optional<QString>& path() const { return path_; }
  const std::optional<OsError>& osError() const { return osError_; }

  // "PathNotFoundException: <message>, path = '<path>' (OS Error: ..., errno = 2)" and its
  // shorter forms when parts are missing.
  QString text() const;

 private:
  Kind kind_ = Kind::general;
  QString message_;
  std::optional<QString> path_;
  std::optional<OsError> osError_;
};

}  // namespace pelmora
