#pragma once
// The person-facing service of the window program: everything the logic says
// to the person or asks of them (app/UserInterface) - message and input
// boxes, the hourglass, the message window, the delete and option dialogs,
// the file chooser and holding the timers - with the main window as their
// owner while it is shown. The panel and the preview are the presenter's;
// the countdown and help are the window's.

#include "app/Program.h"
#include "app/UserInterface.h"

#include <QPointer>
#include <QStringList>
#include <functional>

class QWidget;

namespace muralo {

class MainWindow;
class MessageWindow;
class PanelPresenter;

class WindowService : public UserInterface {
public:
    WindowService(Program& program, MainWindow& window, PanelPresenter& panel);
    ~WindowService() override;

    MsgAnswer MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                         const QString& title) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title,
                                    const QString& initial) override;
    void DoEvents() override;
    void ShowHourglass() override;
    void RestorePointer() override;
    void RefreshPropertiesPanel() override;
    void RefreshImagePreview() override;
    void ShowMessageWindow(const QString& text) override;
    void HideMessageWindow() override;
    void ClearPreviewBox() override;
    void ShowCountdown(float minutes) override;
    bool IsMainWindowVisible() const override;
    QString ChooseFile(ChooserModes::Mode mode, const QString& proposed) override;
    void HoldTimers() override;
    void ReleaseTimers() override;
    void RunDialog(DialogForm& form) override;
    DeleteChoice AskDeleteChoice(bool severalSelected) override;
    bool WinHelp(int command, int data) override;

    // What the window program's owner answers: the file chooser, dropped
    // files, and holding the timers during long colour work.
    struct Hooks {
        std::function<QString(ChooserModes::Mode mode, const QString& proposed)> ChooseFile;
        std::function<void(const QStringList& paths)> FilesDropped;
        std::function<void()> HoldTimers;
        std::function<void()> ReleaseTimers;
    };
    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    const Hooks& hooks() const { return hooks_; }

    MessageWindow* messageWindow() const { return message_; }
    // The positioning window, over which the message window centres itself
    // while positioning is active.
    void SetPositioningWindow(QWidget* window) { positioningWindow_ = window; }

private:
    // The owner of a box: the main window while the person sees it.
    QWidget* owner() const;

    Program& p_;
    MainWindow& window_;
    PanelPresenter& panel_;
    Hooks hooks_;
    QPointer<MessageWindow> message_;
    QPointer<QWidget> positioningWindow_;
    int hourglassDepth_ = 0;
};

} // namespace muralo
