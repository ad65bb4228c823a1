#pragma once
// Everything that talks to the person goes through this interface. The main
// window implements it; tests use a scripted fake that records what was
// shown and answers from a script.

#include "app/Program.h"
#include <QString>
#include <QStringList>
#include <optional>

namespace muralo {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Information, Exclamation, Question, Critical };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry };

// The state and rules of a modal option dialog (resize, origins, gamma,
// sound, folder). The logic owns it; the window shows it and feeds the
// person's actions into it.
class DialogForm {
public:
    virtual ~DialogForm() = default;
    // A dialog that has no close box of its own may still get one from the
    // window manager; closing it there cancels the dialog: its work is not
    // done.
    bool Cancelled = false;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A modal message box. An empty title means the program's own title.
    virtual MsgAnswer MessageBox(const QString& text, MsgButtons buttons = MsgButtons::Ok,
                                 MsgIcon icon = MsgIcon::None, const QString& title = {}) = 0;

    // A modal input box; nullopt when cancelled.
    virtual std::optional<QString> InputBox(const QString& prompt, const QString& title,
                                            const QString& initial = {}) = 0;

    // Lets pending events run (timers, socket requests) during a wait.
    virtual void DoEvents() {}

    virtual void ShowHourglass() {}
    virtual void RestorePointer() {}

    // Refreshes that the logic asks for after it changes state.
    virtual void RefreshPropertiesPanel() {}
    virtual void RefreshImagePreview() {}
    // Empties the preview box (several images selected, or none).
    virtual void ClearPreviewBox() {}

    // The file chooser in one of its modes (ChooserModes: add images, open
    // queue, save queue, relink folder), opened on the proposed path or
    // folder. The full path chosen, or empty text when cancelled.
    virtual QString ChooseFile(ChooserModes::Mode /*mode*/, const QString& /*proposed*/) {
        return {};
    }

    // Whether the main window is shown (not hidden in the tray).
    virtual bool IsMainWindowVisible() const { return false; }
    // The delete dialog DeleteForm: remove from the queue only, or also
    // delete the file.
    virtual DeleteChoice AskDeleteChoice(bool /*severalSelected*/) {
        return DeleteChoice::Cancelled;
    }
    // The countdown label Label12 shows the minutes left ("##0.0") when the
    // main window is in its normal state.
    virtual void ShowCountdown(float /*minutes*/) {}
    // Colour reduction holds the wallpaper timer and the hot-corner timer:
    // Hold notes whether each runs and stops both, Release gives them back
    // the noted state.
    virtual void HoldTimers() {}
    virtual void ReleaseTimers() {}

    // The program's help (HELP_CONTEXT 1 with a context number, HELP_QUIT 2,
    // HELP_FINDER 11, HELP_TAB 15). False when nothing was shown.
    virtual bool WinHelp(int /*command*/, int /*data*/) { return false; }

    // Shows an option dialog modally until the person closes it.
    virtual void RunDialog(DialogForm& /*form*/) {}

    // The borderless message window.
    virtual void ShowMessageWindow(const QString& /*text*/) {}
    virtual void HideMessageWindow() {}
};

} // namespace muralo
