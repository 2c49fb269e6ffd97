#pragma once

#include <QString>

#include <stdexcept>

namespace pelmora {

// A refusal of an upload with one of the API's error codes ("SIZE_MISMATCH",
// "TOKEN_INVALID", "WRITE_FAILED").
class TransferError : public std::runtime_error {
 public:
  TransferError(QString code, QString message)
      : std::runtime_error(message.toStdString()), code_(std::move(code)), message_(std::move(message)) {}

  const QString& code() const { return code_; }
  const QString& message() const { return message_; }

 private:
  QString code_;
  QString message_;
};

// The session of a running upload ended or was replaced.
class UploadCanceledError : public std::runtime_error {
 public:
  UploadCanceledError() : std::runtime_error("Upload canceled") {}
};

}  // namespace pelmora
