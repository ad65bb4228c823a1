#pragma once
// The properties panel (Frame1) and the screen preview (Picture1) as the
// main window presents them: what they show for the queue's defaults, for
// several images and for CurrentEntry, and what a click on them does. The
// presenter only reads its source and the program's values and hands the
// panel whole views; menu commands it starts are the window's.

#include "app/Program.h"
#include "ui/main/PanelSource.h"

#include <QFontMetrics>
#include <functional>

class QAction;

namespace muralo {

class PreviewBox;
class PropertiesPanel;
class RegistryStore;
class SettingsStore;
struct PanelView;

class PanelPresenter {
public:
    // What the presenter asks of the window around it.
    struct Window {
        std::function<QAction&(const QString& name)> menuItem; // a menu item that exists
        std::function<SettingsStore&()> settings;
        std::function<RegistryStore&()> registry;
        std::function<QFontMetrics()> fontMetrics;
        std::function<void(bool tiled)> tilingChosen;
        std::function<void(int axis)> originEntryRequested;
    };
    PanelPresenter(Program& program, PropertiesPanel& panel, PreviewBox& preview, Window window);

    void SetSource(PanelSource* source) { source_ = source ? source : &defaultSource_; }
    PanelSource& source() const { return *source_; }

    // The panel for SelectionState: the queue's defaults, several images,
    // or CurrentEntry with its preview.
    void RefreshPropertiesPanel();
    // CurrentEntry's panel and preview; nothing while a file is busy.
    void RefreshImagePreview();
    void ClearPreviewBox();
    // The desktop's origin on one axis (0 X, 1 Y), as the panel shows it.
    void ShowDesktopOrigin(int axis);
    // Clears the list's selection; without a queue, the panel shows the
    // defaults and the preview is cleared.
    void ClearSelection();

    // The person's clicks on the panel and the preview-type menu.
    void PreviewTypeChosen(int index);
    void ResizeClicked();
    void SoundClicked();
    void TilingClicked(int index);
    void OriginClicked(int axis);
    void PositionClicked();

private:
    void show(const PanelView& v);
    void drawPreview(const PanelImage& img);

    Program& p_;
    PropertiesPanel& panel_;
    PreviewBox& preview_;
    Window window_;
    PanelSource defaultSource_;
    PanelSource* source_ = &defaultSource_;
};

} // namespace muralo
