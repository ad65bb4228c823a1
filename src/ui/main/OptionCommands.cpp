/*
 * Connects the main window's option menu items, found by object name, and its origin-entry signal
 * to the option commands on the queue context. The window is each connection's context object, so
 * the connections end with it.
 */
#include "ui/main/OptionCommands.h"

#include "engine/FolderDialog.h"
#include "engine/GammaDialog.h"
#include "engine/OriginDialogs.h"
#include "engine/ResizeDialogs.h"
#include "engine/SoundDialog.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Positioning.h"

#include <QAction>

namespace muralo {

void ConnectOptionCommands(MainWindow& w, QueueContext& c) {
    // MenuItem returns null for an unknown name, so such a name is skipped silently instead of
    // throwing as OnCommand does.
    auto on = [&w](const char* name, std::function<void()> fn) {
        if (QAction* a = w.MenuItem(QString::fromLatin1(name)))
            QObject::connect(a, &QAction::triggered, &w, std::move(fn));
    };
    on("mnuDefaultResize", [&c] { DefaultResizeCommand(c); });
    on("mnuResiz", [&c] { ResizeSelectedCommand(c); });
    on("mnuDefSound", [&c] { SoundCommand(c, 1); });
    on("mnuSound", [&c] { SoundCommand(c, 2); });
    on("mnuGamma", [&c] { GammaCommand(c); });
    on("mnuWallFolder", [&c] { TempFolderCommand(c); });
    on("menupos", [&w, &c] { StartPositioning(c, w); });
    on("menuOrig", [&c] { DefaultOriginsCommand(c); });
    QObject::connect(&w, &MainWindow::originEntryRequested, &w,
                     [&c](int axis) { OriginEntry(c, axis); });
}

} // namespace muralo
