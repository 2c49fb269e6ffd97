#pragma once

namespace pelmora {

// The maker's web pages that the settings page links to. A row whose address is empty
// is not shown: this build has no published pages yet.
inline constexpr const char* kFeedbackUrl = "";
inline constexpr const char* kHomepageUrl = "";
// The about page's terms-of-use and privacy-policy links.
inline constexpr const char* kTermsUrl = "";
inline constexpr const char* kPrivacyUrl = "";

}  // namespace pelmora
