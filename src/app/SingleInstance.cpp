#include "app/SingleInstance.h"

#include "app/Program.h"
#include "app/StartupRules.h"
#include "app/UserInterface.h"
#include "platform/store/SettingsStore.h"
#include "platform/system/InstanceChannel.h"

namespace muralo {

InstanceOutcome CheckSingleInstance(const Program& p, const SettingsStore& store,
                                    const InstanceChannel& channel, UserInterface& ui,
                                    const QString& commandLine) {
    const QString stored = store.Read(p.SettingsSection, QStringLiteral("QueueName"), QString());
    if (!channel.PeerRunning()) return InstanceOutcome::Continue;

    if (!commandLine.isEmpty() && commandLine.compare(stored, Qt::CaseInsensitive) != 0) {
        const MsgAnswer a = ui.MessageBox(kAlreadyRunning, MsgButtons::YesNo, MsgIcon::Question);
        if (a == MsgAnswer::Yes) {
            // The running copy answers once it has gone through its closing
            // steps; then wait for it to let go of the channel.
            channel.Send(kCloseRequest, 60000);
            channel.WaitUntilGone(15000);
            ui.DoEvents();
            return InstanceOutcome::Continue;
        }
    }
    channel.Send(kRestoreRequest, 5000);
    return InstanceOutcome::Exit;
}

} // namespace muralo
