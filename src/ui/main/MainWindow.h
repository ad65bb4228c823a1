#pragma once
// The main window, Form1. It owns nothing of the program's state; it shows
// it and turns the person's actions into calls on the logic.
//
// Menu items are QActions named after the program's menu names
// (MenuItem("menucurr")); commands of other parts connect to them. Clicks
// that are not menu items arrive as signals.

#include "app/Program.h"
#include "app/UserInterface.h"
#include "ui/windows/HelpViewer.h"
#include "queue/QueueContext.h"
#include "ui/main/PropertiesPanel.h"
#include "ui/main/SmallWindows.h"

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

class PreviewBox;
class RegistryStore;
class SettingsStore;

// The queue's defaults the panel shows with nothing selected.
struct PanelQueueDefaults {
    int SmallMethod = 0;
    int LargeMethod = 0;
    int DefaultTiled = 0;
    int NoDefaultSound = 0;
};

// One image as the panel and the preview show it: the record's values and
// what the rules made of them (status picture, PlanResize's answer and
// target), and its thumbnail.
struct PanelImage {
    QString Path;
    int Tiled = 0;
    int ResizeMethod = 3;
    int ImageWidth = 0;
    int ImageHeight = 0;
    int ColorDepth = 0;
    int OriginX = 0;
    int OriginY = 0;
    int SoundOption = 0;
    QString SoundFile;
    int StatusPicture = 4;
    bool PlanResized = false;
    int TargetWidth = 0;
    int TargetHeight = 0;
    QImage Thumbnail;
    QPixmap StatusIcon;

    // True when the image is shown resized: its status picture lets
    // PlanResize decide and PlanResize said so.
    bool Resized() const;
    // The size the image is shown at: the target when resized, else its own.
    QSize ShownSize() const;
};

// Where the panel and the preview get their facts from: the open queue and
// CurrentEntry.
class PanelSource {
public:
    virtual ~PanelSource() = default;
    virtual PanelQueueDefaults QueueDefaults() { return {}; }
    // The image of CurrentEntry, its thumbnail brought up to date; nullopt
    // ends the refresh silently (file missing, unreadable).
    virtual std::optional<PanelImage> CurrentImage() { return std::nullopt; }
    // The path of the first selected row's image; nullopt when none can be
    // read.
    virtual std::optional<QString> FirstSelectedPath() { return std::nullopt; }
    // True when a row of the queue list is selected.
    virtual bool AnyRowSelected() { return false; }
    // The queue list's ClearSelection.
    virtual void ClearSelection() {}
    // ReadCurrentWallpaperName; nullopt keeps the name the program has.
    virtual std::optional<QString> ReadCurrentWallpaperName() { return std::nullopt; }
    // The queue-file menu's names (the .qu2 files of the queue's folder),
    // and opening entry i of it. Without a queue, the folder of QueueName is
    // listed and the choice is reported by queueFileChosen.
    virtual std::optional<QStringList> QueueFileMenu() { return std::nullopt; }
    virtual bool OpenListedQueue(int /*i*/) { return false; }
};

class MainWindow : public QMainWindow, public UserInterface {
    Q_OBJECT
public:
    explicit MainWindow(Program& program, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The settings and desktop-value stores; without them the user's own
    // stores are opened when first needed.
    void AttachStores(SettingsStore* settings, RegistryStore* registry);
    void SetPanelSource(PanelSource* source) { source_ = source; }

    // UserInterface.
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
    bool IsMainWindowVisible() const override { return isVisible(); }
    QString ChooseFile(int mode, const QString& proposed) override;
    void HoldTimers() override;
    void ReleaseTimers() override;
    // The option dialogs (ui/main/OptionDialogs).
    void RunDialog(DialogForm& form) override;

    // What the window hands to the program's owner: the file chooser,
    // dropped files, and holding the timers during long colour work.
    struct Hooks {
        std::function<QString(int mode, const QString& proposed)> ChooseFile;
        std::function<void(const QStringList& paths)> FilesDropped;
        std::function<void()> HoldTimers;
        std::function<void()> ReleaseTimers;
    };
    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // Dropped files are taken from start-up's step on until closing.
    void AcceptDroppedFiles(bool accept) { setAcceptDrops(accept); }
    int AskDeleteChoice(bool severalSelected) override;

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
    using UserInterface::ShowCountdown;
    void ShowCountdown();
    // Label12 showing a text the caller made, painted at once.
    void ShowCountdownText(const QString& text);
    // The display order picture: Image21(0) for random, (1) for sequential.
    void ShowOrderPicture(bool random);

    // Help: the "Help Topics" command (contents first time, finder later),
    // and the help service for context numbers and closing.
    void ShowHelpTopics();
    bool WinHelp(int command, int data) override;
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

    // The pictures of ImageList1 by number (7 timer on, 8 timer off); until
    // it is given, the window draws its own timer pictures.
    void SetImageList(std::function<QPixmap(int)> picture);

    // The menu item or menu of that object name; null when there is none.
    QAction* MenuItem(const QString& name) const;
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
    MessageWindow* messageWindow() const { return message_; }
    // The positioning window, over which the message window centres itself
    // while positioning is active.
    void SetPositioningWindow(QWidget* window) { positioningWindow_ = window; }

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Hooks hooks_;
    friend class MainCanvas;
    void buildControls();
    void buildMenus();
    void measureBoundView();
    void paintCanvas(QPainter& p);
    void renderBackground();
    void toolbarClicked(QObject* control);
    void previewTypeChosen(int i);
    void panelResizeClicked();
    void panelSoundClicked();
    void panelTilingClicked(int index);
    void panelOriginClicked(int axis);
    void panelPositionClicked();
    void drawPreview(const PanelImage& img);
    void showPanel(const PanelView& v);
    void showDesktopOrigin(int axis);
    void clearSelection();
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
    PanelSource defaultSource_;
    PanelSource* source_ = &defaultSource_;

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
    QPointer<MessageWindow> message_;
    QPointer<QWidget> positioningWindow_;
    HelpViewer help_;
    bool helpOpened_ = false;
    QString viewerPath_;
    std::function<QPixmap(int)> imageList_;
    bool laidOut_ = false;
    bool firstShown_ = false;
    int hourglassDepth_ = 0;
};

} // namespace muralo
