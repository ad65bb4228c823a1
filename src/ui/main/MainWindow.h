#pragma once
// The main window, Form1. It owns nothing of the program's state; it shows
// it and turns the person's actions into calls on the logic.
//
// Menu items are QActions named after the program's menu names
// (MenuItem("menucurr")); commands of other parts connect to them. Clicks
// that are not menu items arrive as signals.

#include "app/Program.h"
#include "queue/QueueContext.h"
#include "ui/main/PanelSource.h"
#include "ui/main/PropertiesPanel.h"
#include "ui/main/SmallWindows.h"
#include "ui/windows/HelpViewer.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QTimer;

namespace muralo {

class PanelPresenter;
class PreviewBox;
class RegistryStore;
class UserInterface;
class WindowService;
class SettingsStore;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Program& program, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The settings and desktop-value stores; without them the user's own
    // stores are opened when first needed.
    void AttachStores(SettingsStore* settings, RegistryStore* registry);
    void SetPanelSource(PanelSource* source);

    // What the logic says to the person and asks of them, with this window
    // as the boxes' owner (ui/main/WindowService).
    WindowService& service() { return *service_; }
    UserInterface& ui();
    // The properties panel and the preview (ui/main/PanelPresenter).
    PanelPresenter& panel() { return *presenter_; }

    // Label12 with the minutes to the next change; nothing while hidden.
    void ShowCountdown(float minutes);
    // Dropped files are taken from start-up's step on until closing.
    void AcceptDroppedFiles(bool accept) { setAcceptDrops(accept); }

    // Follows the queue logic's window state: status line, move arrows,
    // selection commands, check marks, the order picture. Shown at once and
    // after every change.
    void BindQueueView(QueueViewState& view);
    void ShowQueueView(const QueueViewState& view);

    // Start-up: places every control once (after the window is sized) and
    // finds the companion viewer. Safe to call again; the first call counts.
    void LayOutMainWindow();
    // Start-up, after the settings are read: check marks of the menu items
    // that mirror settings, then the tooltips.
    void ShowSettingMarks();
    void ApplyTooltips();
    void ShowDesktopOriginX();
    void ShowDesktopOriginY();
    // Label12: the countdown, or "Off".
    void ShowCountdown();
    // Label12 showing a text the caller made, painted at once.
    void ShowCountdownText(const QString& text);
    // The display order picture: Image21(0) for random, (1) for sequential.
    void ShowOrderPicture(bool random);

    // Help: the "Help Topics" command (contents first time, finder later),
    // and the help service for context numbers and closing.
    void ShowHelpTopics();
    bool WinHelp(int command, int data);
    HelpViewer& help() { return help_; }

    // The about box: modal from the menu, modeless from the tray.
    void ShowAboutBox(bool modal);
    // The companion viewer: command path, and the "&Edit Image" command.
    QString ViewerPath() const { return viewerPath_; }
    void EditInViewer();
    // The queue popup of the status line.
    void ShowQueuePopup();
    // Minimize and restore handling; public so the tray can drive it.
    void HandleWindowState(Qt::WindowStates state);
    // True while a minimise has hidden the window in the tray.
    bool InTray() const { return inTray_; }

    // The pictures of ImageList1 by number (7 timer on, 8 timer off); until
    // it is given, the window draws its own timer pictures.
    void SetImageList(std::function<QPixmap(int)> picture);

    // The menu item or menu of that object name; null when there is none.
    QAction* MenuItem(const QString& name) const;
    // The menu item of that object name, which the menus must have: a name
    // they do not have is a mistake in the caller and throws
    // std::invalid_argument.
    QAction& Item(const QString& name) const;
    QMenu* Menu(const QString& name) const;
    // Runs command whenever the menu item of that name is chosen. A name
    // the menus do not have is a mistake in the caller: it throws
    // std::invalid_argument rather than leaving the command unconnected.
    void OnCommand(const QString& name, std::function<void()> command);
    QTimer* Timer4() const { return timer4_; }
    PropertiesPanel* Panel() const { return frame1_; }
    PreviewBox* Preview() const { return picture1_; }
    // Puts the queue list widget in its place (replacing the stand-in).
    void SetQueueListWidget(QWidget* list);
    QWidget* QueueListWidget() const { return list_; }

    // The window's persistent background with its decorations.
    const QImage& background() const { return background_; }
    QRect innerRect() const;

signals:
    // Emitted when the window is about to close, before anything is torn down.
    void closing();
    void switchTimerRequested();         // Image1
    void tilingChosen(bool tiled);       // Option1 by the person, or the Tiling menu
    void originEntryRequested(int axis); // Label9 with images selected
    void removeSelectedRequested();      // Delete with a row selected
    void queueFileChosen(const QString& path);
    void thumbnailWindowRequested(); // "View Image &Thumbnails"
    void viewerStarted(const QString& program, const QStringList& arguments);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scheduleWindowState();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MainCanvas;
    void buildControls();
    void buildMenus();
    void measureBoundView();
    void paintCanvas(QPainter& p);
    void renderBackground();
    void toolbarClicked(QObject* control);
    // The window's size in pixels as start-up plans it (Program's twips),
    // and the twips of a pixel, before start-up has measured the screen too.
    QSize plannedSize() const;
    int twipsPerPixelX() const;
    SettingsStore& settings();
    RegistryStore& registry();

    Program& p_;
    SettingsStore* settings_ = nullptr;
    RegistryStore* registry_ = nullptr;
    std::unique_ptr<SettingsStore> ownSettings_;
    std::unique_ptr<RegistryStore> ownRegistry_;

    QWidget* canvas_ = nullptr;
    QImage background_;
    PropertiesPanel* frame1_ = nullptr;
    PreviewBox* picture1_ = nullptr;
    QWidget* list_ = nullptr;
    QueueViewState* boundView_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label4_ = nullptr;
    QLabel* label12_ = nullptr;
    QLabel* image1_ = nullptr; // the timer switch
    QLabel* image21_[2] = {};  // display order: random, sequential
    QLabel* image19_[4] = {};  // move arrows: up, down, then their grey pair
    QMenu* queueListMenu_ = nullptr;
    QTimer* timer4_ = nullptr;
    HelpViewer help_;
    bool helpOpened_ = false;
    QString viewerPath_;
    std::function<QPixmap(int)> imageList_;
    bool laidOut_ = false;
    bool firstShown_ = false;
    // Hidden in the tray by a minimise: only showing the window again brings
    // it back, whatever the window manager reports about it meanwhile.
    bool inTray_ = false;
    bool stateScheduled_ = false;
    std::unique_ptr<PanelPresenter> presenter_;
    std::unique_ptr<WindowService> service_;
};

} // namespace muralo
