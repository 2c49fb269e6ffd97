#pragma once

#include <QString>

#include <map>

namespace pelmora {

// A text for the user: a catalogue key with its named parameters ({name}, {n}, {code}),
// or, for an error's own text, the text itself.
struct UserText {
  QString key;
  std::map<QString, QString> params;
  QString plain;  // shown as it is when `key` is empty

  static UserText fromKey(QString key, std::map<QString, QString> params = {}) {
    return UserText{std::move(key), std::move(params), {}};
  }
  static UserText plainText(QString text) { return UserText{{}, {}, std::move(text)}; }

  friend bool operator==(const UserText&, const UserText&) = default;
};

// A snack bar: a notice (4 s) or an error (10 s, with a close button).
struct UserNotice {
  enum class Kind { notice, error };
  Kind kind = Kind::notice;
  UserText text;
  // The notice carries an "add files" action (the no-files notice).
  bool offersAddFiles = false;

  friend bool operator==(const UserNotice&, const UserNotice&) = default;
};

}  // namespace pelmora
