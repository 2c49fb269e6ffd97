#pragma once

#include <QString>

namespace pelmora {

// How a transfer session ended, on either side; its text is what the "[STATS]" line and
// the logs say. `canceled` is the sender's word for uploads the receiver stopped while
// they ran.
enum class SessionOutcome { finished, finishedWithErrors, canceledBySender, canceledByReceiver, canceled };

inline QString sessionOutcomeText(SessionOutcome outcome) {
  switch (outcome) {
    case SessionOutcome::finished:
      return QStringLiteral("finished");
    case SessionOutcome::finishedWithErrors:
      return QStringLiteral("finished-with-errors");
    case SessionOutcome::canceledBySender:
      return QStringLiteral("canceled-by-sender");
    case SessionOutcome::canceledByReceiver:
      return QStringLiteral("canceled-by-receiver");
    case SessionOutcome::canceled:
      return QStringLiteral("canceled");
  }
  return {};
}

}  // namespace pelmora
