#pragma once

namespace pelmora {

// The HTTP statuses whose meaning both sides agree on: a receiver answers with them and a
// sender acts on each differently.
namespace wireStatus {
// The request names or comes from a device that is not paired with this one.
inline constexpr int unpaired = 401;
// Not allowed: uploads are off for this device, a token or session id is wrong, the
// user declined.
inline constexpr int forbidden = 403;
// Another session or pairing request is under way, or the session is in the wrong state.
inline constexpr int busy = 409;
// The request reached the very device that sent it.
inline constexpr int selfDiscovered = 412;
// The inbox is locked by a password or PIN that the offer lacked or got wrong.
inline constexpr int passwordRequired = 423;
// Offered files exist in the inbox; the sender must decide whether to overwrite them.
inline constexpr int overwriteDecisionRequired = 428;
// Too many requests from one address, or a pairing request is already waiting.
inline constexpr int tooManyRequests = 429;
}  // namespace wireStatus

}  // namespace pelmora
