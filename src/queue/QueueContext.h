#pragma once
// What the queue operations work on, gathered once by the program's owner
// and passed to each operation: the program state, the stores, the person,
// the open queue, the queue list, and the window state the main window
// shows (labels, check marks, enabled commands).

#include "app/Program.h"
#include "app/UserInterface.h"
#include "platform/store/RegistryStore.h"
#include "platform/store/SafeFile.h"
#include "platform/store/SettingsStore.h"
#include "queue/Queue.h"
#include "queue/QueueList.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <map>

namespace muralo {

// Window state set by the queue logic and read by the main window after
// changed(). Object names are the main window's control names.
class QueueViewState : public QObject {
    Q_OBJECT
public:
    // Label1: "Q: name (N Files)".
    QString QueueStatus;
    // Label4: the "Paper: " line, already fitted to the label.
    QString PaperStatus;

    // Image19(0)/(1) (active arrows) shown, else Image19(2)/(3).
    bool ActiveArrowsShown = false;
    // The selection commands by control name: MenuDelt, mnuReLink, mnuResiz,
    // mnuSound, menupos, mnuPopWallpaper, mnuPopEdit, menuedit.
    std::map<QString, bool> CommandEnabled;

    // The queue's options as its header says, for the menus and Image21.
    bool SequentialChecked = true; // menuseq; menurand the other way
    bool StartFirstEnabled = true; // mnuStartFirst
    bool StartFirstChecked = false;
    bool GammaChecked = false;    // mnuGamma
    bool NameSortChecked = false; // mnuNameSort; mnuUnSort the other way
    bool FileNameChecked = false; // mnuFileName; mnuFullPath the other way

    // The hidden queue-file list File1: its folder and, after
    // RebuildQueueFileMenu, the names the menu mnuQLst(i) shows.
    QString QueueFileFolder;
    QStringList QueueFileMenu;

    // Measuring text in the main window's font, in pixels. Without a
    // window a fixed 8 pixels per character stands in.
    std::function<int(const QString&)> TextWidth = [](const QString& t) {
        return int(t.size()) * 8;
    };
    // The advance of one character in the same font, when known: lets a
    // fill skip measuring texts that cannot be the widest.
    std::function<int(QChar)> CharWidth;
    int ListWidth = 0;       // lstQueue's width, twips
    int PaperLabelWidth = 0; // Label4's width, pixels; 0 means no limit

    // Tells the window to re-read this state.
    void Notify() { emit changed(); }

    static const QStringList& SelectionCommandNames();

    // As the window is created: "&Delete Image File" and "Position Selected
    // Image" disabled, the other selection commands enabled.
    QueueViewState();

signals:
    void changed();
};

class LeadReadAhead;

// Calls into parts of the program above the queue layer.
struct QueueHooks {
    std::function<void()> NextWallpaper;         // change at start / queue changed
    std::function<void()> ClearScreen;           // Clear Queue File
    std::function<void()> MakeChange;            // double click, "&Wallpaper Now"
    std::function<void()> RestartHotCornerTimer; // a row click restarts it
    LeadReadAhead* ReadAhead = nullptr;          // the start queue's leads, read ahead
};

struct QueueContext {
    Program& p;
    SettingsStore& settings;
    RegistryStore& registry;
    UserInterface& ui;
    Queue& queue;
    QueueList& list;
    QueueViewState& view;
    QueueHooks hooks;

    void SaveSetting(const QString& key, const QString& value) {
        settings.Write(p.SettingsSection, key, value);
    }
    // The open header to its file. A failure is said, naming the file and
    // why; the file keeps the header it had.
    bool SaveHeaderOrSay() {
        if (queue.SaveHeader()) return true;
        ui.MessageBox(FileNotSavedMessage(queue.Path(), queue.LastWriteError()));
        return false;
    }
    // A change of the open header's options, saved before it is taken: when
    // the file refuses it, that is said and the open header stays as the
    // file has it.
    bool ChangeHeaderOrSay(const std::function<void(QueueHeader&)>& change) {
        QueueHeader changed = queue.Header;
        change(changed);
        if (!queue.SaveHeader(queue.Path(), changed)) {
            ui.MessageBox(FileNotSavedMessage(queue.Path(), queue.LastWriteError()));
            return false;
        }
        queue.Header = changed;
        return true;
    }
};

} // namespace muralo
