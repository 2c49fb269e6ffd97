/*
 * Resolves a notice through the current translations, with its "name" parameter first put into
 * display form in a copy; text without a key is returned as it stands.
 */
#include "ui/common/notice_text.h"

#include "l10n/locale_settings.h"
#include "ui/common/display_text.h"

namespace pelmora {

QString noticeText(const UserText& text) {
  if (text.key.isEmpty()) return text.plain;
  UserText shown = text;
  if (auto name = shown.params.find(QStringLiteral("name")); name != shown.params.end()) {
    name->second = displayPeerText(name->second);
  }
  return currentTranslations().resolve(shown);
}

}  // namespace pelmora
