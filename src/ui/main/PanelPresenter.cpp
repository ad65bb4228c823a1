/*
 * Fills the properties panel and the preview from SelectionState and the current PanelSource. With
 * nothing selected it shows the queue defaults, and with several images it shows a fixed view with
 * placeholder origins. With one image it shows the record's texts and draws its thumbnail. Each
 * refresh builds a whole PanelView and hands it to the panel inside a UiBusy scope, so
 * TilingClicked ignores the button changes this causes. Clicks on the panel become triggers of the
 * window's named menu items, after which the panel is refreshed where those commands may have
 * changed values. Without a set source, the built-in PanelSource answers zero defaults and no
 * image.
 */
#include "ui/main/PanelPresenter.h"

#include "app/Guards.h"
#include "app/PathHelpers.h"
#include "app/Settings.h"
#include "engine/DesktopApplication.h"
#include "ui/main/PanelTexts.h"
#include "ui/main/PreviewBox.h"
#include "ui/main/PreviewGeometry.h"
#include "ui/main/PropertiesPanel.h"
#include "ui/windows/FitPath.h"

#include <QAction>

namespace muralo {

// Only status pictures 1, 11 and 2 consult PlanResize, so PlanResized is ignored for every other
// picture even when true.
bool PanelImage::Resized() const {
    return PictureMayResize(StatusPicture) && PlanResized;
}

// Example: a 1600x1200 image planned to 800x600 shows 800x600 under picture 2 but 1600x1200 under
// picture 3.
QSize PanelImage::ShownSize() const {
    return Resized() ? QSize(TargetWidth, TargetHeight) : QSize(ImageWidth, ImageHeight);
}

PanelPresenter::PanelPresenter(Program& program, PropertiesPanel& panel, PreviewBox& preview,
                               Window window)
    : p_(program), panel_(panel), preview_(preview), window_(std::move(window)) {}

// Axis 0 is labelled X and any other axis Y, matching ShownWallpaperOrigin's axis argument.
void PanelPresenter::ShowDesktopOrigin(int axis) {
    const int origin = ShownWallpaperOrigin(p_, window_.registry(), axis);
    panel_.SetOriginText(axis, OriginText(axis == 0 ? u'X' : u'Y', origin));
}

// A single selection is built and drawn by RefreshImagePreview; only the defaults and
// several-images views are assembled here.
void PanelPresenter::RefreshPropertiesPanel() {
    if (p_.SelectionState == Selection::One) {
        RefreshImagePreview();
        return;
    }
    PanelView v;
    if (p_.SelectionState == Selection::Nothing) {
        const PanelQueueDefaults d = source_->QueueDefaults();
        v.caption = QStringLiteral("Queue Defaults");
        v.describe = QStringLiteral("Default values are used for new image additions");
        v.imageSize = QStringLiteral("and when image-specific values are not set.");
        v.resize1 = SmallDefaultText(d.SmallMethod);
        v.resize2 = LargeDefaultText(d.LargeMethod);
        // A DefaultTiled of -1 selects button 0 (tiled), and any other value selects button 1
        // (single); TilingChoice is set to the same choice so the program agrees with the buttons
        // shown.
        v.tiling = d.DefaultTiled == -1 ? 0 : 1;
        p_.TilingChoice = d.DefaultTiled == -1 ? Tiling::Tiled : Tiling::Single;
        v.originX = OriginText(u'X', p_.DefaultOriginX);
        v.originY = OriginText(u'Y', p_.DefaultOriginY);
        v.sound = DefaultSoundText(d.NoDefaultSound, p_.DefaultSoundFile,
                                   [](const QString& f) { return FileExists(f); });
    } else {
        v.caption = QStringLiteral("Image Properties");
        v.describe = QStringLiteral("Change Properties for selected images");
        // Several images pass -1 for tiling and "(Set)" origins; the resize, size and sound fields
        // keep whatever PanelView holds by default.
        v.tiling = -1;
        v.originX = QStringLiteral("X: (Set)");
        v.originY = QStringLiteral("Y: (Set)");
    }
    show(v);
}

// While the scope lives UiBusy is set, so TilingClicked, reached when the panel moves its tiling
// buttons, returns at once instead of applying tiling.
void PanelPresenter::show(const PanelView& v) {
    // Setting the buttons must not apply tiling anywhere.
    FlagScope settingButtons(p_.UiBusy);
    panel_.Show(v);
}

void PanelPresenter::RefreshImagePreview() {
    // Returns before asking the source anything, leaving the panel and the preview as they were.
    if (p_.FileBusy) return;
    // The source brings the thumbnail up to date and the row's picture.
    const std::optional<PanelImage> img = source_->CurrentImage();
    if (!img) return;
    const QSize shown = img->ShownSize();
    const ResizeLines lines = ImageResizeTexts(img->StatusPicture, img->Resized(),
                                               img->ResizeMethod, shown.width(), shown.height());
    PanelView v;
    v.caption = QStringLiteral("Image Properties");
    v.describe =
        FitPathToWidth(img->Path.trimmed(), window_.fontMetrics(), panel_.describeWidth(), 3);
    v.imageSize = ImageSizeText(img->ImageWidth, img->ImageHeight, img->ColorDepth);
    v.statusIcon = img->StatusIcon;
    v.resize1 = lines.line1;
    v.resize2 = lines.line2;
    // Here any nonzero Tiled selects button 0, unlike the defaults view, which tests DefaultTiled
    // against -1.
    v.tiling = img->Tiled != 0 ? 0 : 1;
    v.positionButton = true;
    v.originX = OriginText(u'X', img->OriginX);
    v.originY = OriginText(u'Y', img->OriginY);
    // The panel's current sound text is passed as the previous value, so an unknown SoundOption
    // leaves the label unchanged.
    v.sound = ImageSoundText(img->SoundOption, img->SoundFile,
                             source_->QueueDefaults().NoDefaultSound, p_.DefaultSoundFile,
                             panel_.soundText(), [](const QString& f) { return FileExists(f); });
    show(v);
    drawPreview(*img);
}

void PanelPresenter::drawPreview(const PanelImage& img) {
    // Cleared first so that a null thumbnail, or a placement with no rectangles, still ends with
    // an empty box repainted by Refresh.
    preview_.Clear();
    const QImage& thumb = img.Thumbnail;
    FlagScope drawing(p_.UiBusy);
    if (!thumb.isNull()) {
        // Image mode blits the thumbnail at a point derived from the box and thumbnail sizes;
        // screen mode maps it into the box as it would lie on the screen, using the shown size,
        // origins and tiling.
        if (p_.PreviewMode == PreviewKind::Image) {
            preview_.Blit(thumb, ImagePreviewPoint(preview_.size(), thumb.size()));
        } else {
            PreviewPlacement pl;
            pl.box = preview_.size();
            pl.screen = QSize(p_.ScreenWidth, p_.ScreenHeight);
            pl.target = img.ShownSize();
            pl.originX = img.OriginX;
            pl.originY = img.OriginY;
            pl.tiled = img.Tiled != 0;
            if (const auto rects = ScreenPreviewRects(pl)) preview_.Stretch(thumb, *rects);
        }
    }
    preview_.Refresh();
}

void PanelPresenter::ClearPreviewBox() {
    preview_.Clear();
    preview_.Refresh();
}

// Index 1 picks the image preview and any other index the screen preview; the menu checks follow
// the index, so only 0 or 1 leaves one item checked.
void PanelPresenter::PreviewTypeChosen(int i) {
    ChoosePreviewType(p_, window_.settings(), i == 1 ? PreviewKind::Image : PreviewKind::Screen);
    window_.menuItem(QStringLiteral("mnuPrevuTyp(0)")).setChecked(i == 0);
    window_.menuItem(QStringLiteral("mnuPrevuTyp(1)")).setChecked(i == 1);
    RefreshPropertiesPanel();
}

// With nothing selected the defaults dialog runs. Otherwise the per-image resize command runs, and
// only a single selection needs its lines and preview redrawn afterwards.
void PanelPresenter::ResizeClicked() {
    if (p_.SelectionState == Selection::Nothing) {
        window_.menuItem(QStringLiteral("mnuDefaultResize")).trigger();
        return;
    }
    window_.menuItem(QStringLiteral("mnuResiz")).trigger();
    if (p_.SelectionState == Selection::One) RefreshImagePreview();
}

void PanelPresenter::SoundClicked() {
    window_
        .menuItem(p_.SelectionState == Selection::Nothing ? QStringLiteral("mnuDefSound")
                                                          : QStringLiteral("mnuSound"))
        .trigger();
    RefreshPropertiesPanel();
}

// Ignored while UiBusy is set, which is the case whenever show() is setting the buttons; index 0
// means tiled.
void PanelPresenter::TilingClicked(int index) {
    if (p_.UiBusy) return;
    panel_.SetTiling(index);
    p_.TilingChoice = index == 0 ? Tiling::Tiled : Tiling::Single;
    window_.tilingChosen(index == 0);
}

// With nothing selected the default-origin menu item runs; otherwise the window is asked for an
// origin on the given axis.
void PanelPresenter::OriginClicked(int axis) {
    if (p_.SelectionState == Selection::Nothing)
        window_.menuItem(QStringLiteral("menuOrig")).trigger();
    else
        window_.originEntryRequested(axis);
}

void PanelPresenter::PositionClicked() {
    if (p_.SelectionState == Selection::One) window_.menuItem(QStringLiteral("menupos")).trigger();
}

// Only when the built-in source is in use is the state reset here; a real source is left to handle
// the rest of the clearing.
void PanelPresenter::ClearSelection() {
    source_->ClearSelection();
    if (source_ == &defaultSource_) {
        p_.SelectionState = Selection::Nothing;
        RefreshPropertiesPanel();
        ClearPreviewBox();
    }
}

} // namespace muralo
