#pragma once
// MainWindowHook: the one place where what the desktop and the toolkit tell
// the main window is handled, in a fixed table. Installing the hook connects
// it to its sources; a message that arrives while it is not installed does
// nothing.
//
//   settings change   the desktop's settings-change signal, the toolkit's
//                     palette and double-click interval: the wallpaper's
//                     name, the double-click time, the status line, the
//                     screen saver's status, in this order
//   window moved      the last normal position, unless minimised or maximised
//   display change    a screen's size or depth, a screen added or removed:
//                     the screen size, the preview redrawn, the depth
//   dropped files     handed to the queue
//   tray mouse        handed to the tray
//   close request     from a second copy: the main window closes

#include "app/Program.h"
#include "desktop/Tray.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

class QScreen;
class QWidget;

namespace muralo {

class MainWindowHook : public QObject {
    Q_OBJECT
public:
    struct Table {
        std::function<void()> ReadCurrentWallpaperName;
        std::function<void()> ReadDoubleClickTime;
        std::function<void()> UpdatePaperStatus;
        std::function<void()> RefreshScreenSaverStatus;
        std::function<void()> RedrawPreview;
        std::function<void(const QStringList&)> FilesDropped;
        // False when the main window was closed meanwhile.
        std::function<bool(int id, TrayMouse mouse, QPoint at)> TrayMouse;
        std::function<void()> CloseMainWindow;
    };

    MainWindowHook(Program& p, Table table);
    ~MainWindowHook() override;

    void InstallMessageHook(QWidget* window);
    void RemoveMessageHook();
    bool Installed() const { return installed_; }

    // The messages. Each returns false when the hook is not installed (the
    // message went nowhere).
    bool SettingsChange();
    bool WindowMoved();
    // The screen's size and depth, and its corner on the desktop.
    bool DisplayChange(int width, int height, int depth, QPoint corner = {});
    bool FilesDropped(const QStringList& paths);
    bool TrayMessage(int id, TrayMouse mouse, QPoint at);
    bool CloseRequest();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchScreen(QScreen* screen);
    void screensChanged();

    Program& p_;
    Table t_;
    QPointer<QWidget> window_;
    bool installed_ = false;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace muralo
