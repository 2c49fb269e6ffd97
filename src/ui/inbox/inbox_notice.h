#pragma once

#include "core/models/user_text.h"

#include <functional>
#include <optional>

namespace pelmora {

// A snack bar of the inbox; a saved notice carries an "Open" action for its folder.
struct InboxNotice {
  UserNotice notice;
  std::optional<QString> openFolder;

  static InboxNotice of(UserText text) { return InboxNotice{UserNotice{UserNotice::Kind::notice, std::move(text)}, {}}; }
  static InboxNotice error(const QString& text) {
    return InboxNotice{UserNotice{UserNotice::Kind::error, UserText::plainText(text)}, {}};
  }

  friend bool operator==(const InboxNotice&, const InboxNotice&) = default;
};

using InboxNoticeSink = std::function<void(const InboxNotice&)>;

}  // namespace pelmora
