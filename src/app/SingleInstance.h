#pragma once
// One running copy per user. A second start restores the running copy and
// ends, or, when asked to open another queue and the person agrees, makes
// the running copy close through its normal ending and goes on.

#include <QString>

namespace muralo {

struct Program;
class SettingsStore;
class InstanceChannel;
class UserInterface;

// Requests understood on the channel between copies.
inline const QString kRestoreRequest = QStringLiteral("Restore");
inline const QString kCloseRequest = QStringLiteral("Close");
inline const QString kAccepted = QStringLiteral("OK");
inline const QString kRefused = QStringLiteral("Refused");

enum class InstanceOutcome { Continue, Exit };

// commandLine is the queue named on the command line, as received.
InstanceOutcome CheckSingleInstance(const Program& p, const SettingsStore& store,
                                    const InstanceChannel& channel, UserInterface& ui,
                                    const QString& commandLine);

} // namespace muralo
