// The properties panel's words for the three views and the preview's
// placement of the wallpaper's copies.

#include "window_fixture.h"

#include "ui/main/PanelPresenter.h"
#include "ui/main/PanelTexts.h"
#include "ui/main/PreviewBox.h"
#include "ui/main/PreviewGeometry.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace muralo;
using namespace muralo::test;

namespace {

// Finds the window's label by object name and returns its text, with no null check.
QString Text(WindowFixture& f, const char* name) {
    return f.w->findChild<QLabel*>(QLatin1String(name))->text();
}

// Reads whether the tiling radio button Option1(i) is checked.
bool Checked(WindowFixture& f, int i) {
    return f.w->findChild<QRadioButton*>(QStringLiteral("Option1(%1)").arg(i))->isChecked();
}

// Passed to the text functions as their file-existence test, so they consult the real file system
// through it.
const auto kExists = [](const QString& path) { return QFileInfo::exists(path); };

} // namespace

// Pictures 1 and 11 give the tiled lines, 2 the resized ones, 3 the not-resized ones and 4 "Could
// not be determined"; on picture 2, method 3 gives "Default (Will Resize)" and other methods
// "Resized".
TEST(PanelTexts, ResizeLinesForEveryStatusPicture) {
    struct Case {
        int picture;
        bool resized;
        int method;
        const char* line1;
        const char* line2;
    } cases[] = {
        {1, true, 3, "Tiled and Resized", "Resizes to 800x600"},
        {11, true, 0, "Tiled and Resized", "Resizes to 800x600"},
        {1, false, 2, "Tiled, not resized", ""},
        {2, true, 3, "Default (Will Resize)", "Resizes to 800x600"},
        {2, true, 0, "Resized", "Resizes to 800x600"},
        {2, true, 2, "Resized", "Resizes to 800x600"},
        {2, false, 3, "Not Resized", ""},
        {3, false, 3, "Default (Not Resized)", ""},
        {3, true, 2, "Not resized", ""},
        {4, false, 3, "Could not be determined", ""},
    };
    for (const Case& c : cases) {
        // 800 and 600 are the target size that line2 reports as "Resizes to 800x600".
        const ResizeLines l = ImageResizeTexts(c.picture, c.resized, c.method, 800, 600);
        EXPECT_EQ(l.line1, c.line1) << c.picture << " " << c.method;
        EXPECT_EQ(l.line2, c.line2) << c.picture << " " << c.method;
    }
}

// Methods 0 and 1 name resize and stretch, and the other values tried (7 and 2) give "no resize";
// origin 0 reads "Center"; the colour count is 2 to the depth, 256 for 8 and 16777216 for 24.
TEST(PanelTexts, DefaultsOriginsSizesAndSounds) {
    EXPECT_EQ(SmallDefaultText(0), "Small img: resize");
    EXPECT_EQ(SmallDefaultText(1), "Small img: stretch");
    EXPECT_EQ(SmallDefaultText(7), "Small img: no resize");
    EXPECT_EQ(LargeDefaultText(0), "Large img: resize");
    EXPECT_EQ(LargeDefaultText(1), "Large img: stretch");
    EXPECT_EQ(LargeDefaultText(2), "Large img: no resize");
    EXPECT_EQ(OriginText(u'X', -15), "X: -15");
    EXPECT_EQ(OriginText(u'X', 0), "X: Center");
    EXPECT_EQ(OriginText(u'Y', 1200), "Y: 1200");
    EXPECT_EQ(ImageSizeText(640, 480, 8), "640x480x256 Colors");
    EXPECT_EQ(ImageSizeText(1024, 768, 24), "1024x768x16777216 Colors");

    // ding.wav and own.wav exist with a "RIFF" body, but gone.wav is only a path and is never
    // written, so kExists returns false for it.
    TempFolder dir;
    const QString ding = dir.write("ding.wav", "RIFF");
    const QString own = dir.write("own.wav", "RIFF");
    const QString gone = dir.file("gone.wav");
    struct Sound {
        int option;
        QString file;
        int noDefault;
        QString defaultFile;
        const char* text;
    } sounds[] = {
        {0, {}, 0, ding, "Default ding.wav"},
        {0, {}, 1, ding, "Default (None)"},
        {0, {}, 0, gone, "Default (None)"},
        {1, own, 0, ding, "None"},
        {2, "  " + own + "  ", 0, ding, "own.wav"},
        {2, gone, 0, ding, "(None)"},
        {5, own, 0, ding, "previous"},
    };
    // Option 0 uses the default sound unless NoDefaultSound is 1 or the default file is missing; 1
    // reads "None"; 2 shows the own file's name with the spaces around it trimmed, or "(None)" if
    // it is missing; any other option returns the text passed in, here "previous".
    for (const Sound& s : sounds)
        EXPECT_EQ(ImageSoundText(s.option, s.file, s.noDefault, s.defaultFile, "previous", kExists),
                  s.text)
            << s.option;
    // Without the image options, the default sound reads as its file name, or "(None)" when
    // switched off or missing.
    EXPECT_EQ(DefaultSoundText(0, ding, kExists), "ding.wav");
    EXPECT_EQ(DefaultSoundText(1, ding, kExists), "(None)");
    EXPECT_EQ(DefaultSoundText(0, gone, kExists), "(None)");
}

// The four default values give the stretch, no-resize, tiled and no-sound texts checked below.
TEST(PropertiesPanel, QueueDefaultsView) {
    WindowFixture f;
    ScriptedSource src;
    src.defaults = {1, 2, -1, 1};
    f.w->SetPanelSource(&src);
    f.layOut();
    f.p.DefaultOriginX = -15;
    f.p.DefaultOriginY = 0;
    f.p.DefaultSoundFile = f.dir.write("ding.wav", "RIFF");
    f.p.SelectionState = Selection::Nothing;
    // The spy proves that the refresh sets the tiling buttons without emitting tilingChosen.
    Spy tiling(f.w.get(), &MainWindow::tilingChosen);
    f.w->panel().RefreshPropertiesPanel();
    EXPECT_EQ(f.w->Panel()->title(), "Queue Defaults");
    EXPECT_EQ(Text(f, "Label3"), "Default values are used for new image additions");
    EXPECT_EQ(Text(f, "lblImageSize"), "and when image-specific values are not set.");
    EXPECT_EQ(Text(f, "Label2"), "Small img: stretch");
    EXPECT_EQ(Text(f, "Label7"), "Large img: no resize");
    EXPECT_TRUE(Checked(f, 0));
    EXPECT_FALSE(Checked(f, 1));
    EXPECT_EQ(f.p.TilingChoice, Tiling::Tiled);
    // isVisibleTo judges visibility against the window, so this works without showing it.
    EXPECT_FALSE(f.w->findChild<QLabel*>("Image5")->isVisibleTo(f.w.get()));
    EXPECT_EQ(Text(f, "Label9(0)"), "X: -15");
    EXPECT_EQ(Text(f, "Label9(1)"), "Y: Center");
    // NoDefaultSound 1: "(None)" here.
    EXPECT_EQ(Text(f, "Label10"), "(None)");
    // Turning the default sound on and tiling off, then refreshing, must move the radio buttons
    // and TilingChoice.
    src.defaults.NoDefaultSound = 0;
    src.defaults.DefaultTiled = 0;
    f.w->panel().RefreshPropertiesPanel();
    EXPECT_EQ(Text(f, "Label10"), "ding.wav");
    EXPECT_TRUE(Checked(f, 1));
    EXPECT_EQ(f.p.TilingChoice, Tiling::Single);
    // Setting the buttons during a refresh applied tiling to nothing.
    EXPECT_EQ(tiling.count(), 0);
    // The refresh leaves UiBusy cleared.
    EXPECT_FALSE(f.p.UiBusy);
}

TEST(PropertiesPanel, SeveralImagesAndOneImageViews) {
    WindowFixture f;
    ScriptedSource src;
    f.w->SetPanelSource(&src);
    f.layOut();
    PanelImage img;
    img.Path = "/pics/beach.jpg";
    img.Tiled = 0;
    img.ResizeMethod = 3;
    img.ImageWidth = 1024;
    img.ImageHeight = 768;
    img.ColorDepth = 24;
    img.OriginX = -15;
    img.OriginY = 0;
    img.SoundOption = 0;
    img.StatusPicture = 2;
    img.PlanResized = true;
    img.TargetWidth = 800;
    img.TargetHeight = 600;
    // A 152 x 114 thumbnail is the size of the preview box, so it fills it and (76, 57) lies at
    // the box's centre.
    img.Thumbnail = QImage(152, 114, QImage::Format_RGB32);
    img.Thumbnail.fill(Qt::red);
    src.image = img;
    src.defaults.NoDefaultSound = 1;
    f.p.DefaultSoundFile = f.dir.write("ding.wav", "RIFF");
    f.p.SelectionState = Selection::One;
    Spy tiling(f.w.get(), &MainWindow::tilingChosen);
    f.w->panel().RefreshPropertiesPanel();
    EXPECT_EQ(f.w->Panel()->title(), "Image Properties");
    EXPECT_EQ(Text(f, "Label3"), "/pics/beach.jpg");
    EXPECT_EQ(Text(f, "lblImageSize"), "1024x768x16777216 Colors");
    // Picture 2 with method 3 gives the same lines as in the table above.
    EXPECT_EQ(Text(f, "Label2"), "Default (Will Resize)");
    EXPECT_EQ(Text(f, "Label7"), "Resizes to 800x600");
    EXPECT_TRUE(Checked(f, 1));
    EXPECT_TRUE(f.w->findChild<QLabel*>("Image5")->isVisibleTo(f.w.get()));
    EXPECT_EQ(Text(f, "Label9(0)"), "X: -15");
    EXPECT_EQ(Text(f, "Label9(1)"), "Y: Center");
    // NoDefaultSound 1 with sound option 0 gives "Default (None)".
    EXPECT_EQ(Text(f, "Label10"), "Default (None)");
    EXPECT_EQ(tiling.count(), 0);
    // The preview shows the thumbnail: red inside the box.
    EXPECT_EQ(f.w->Preview()->canvas().pixelColor(76, 57), QColor(Qt::red));

    // Tiled, not resized: Label7 is emptied.
    img.Tiled = -1;
    img.ResizeMethod = 2;
    img.StatusPicture = 1;
    img.PlanResized = false;
    src.image = img;
    // RefreshImagePreview alone updates the resize lines and the tiling buttons: Tiled -1 checks
    // Option1(0).
    f.w->panel().RefreshImagePreview();
    EXPECT_EQ(Text(f, "Label2"), "Tiled, not resized");
    EXPECT_EQ(Text(f, "Label7"), "");
    EXPECT_TRUE(Checked(f, 0));

    // A missing file ends the refresh: the panel keeps what it showed.
    src.image.reset();
    // With no image from the source, the refresh returns early and the labels keep their previous
    // text.
    f.w->panel().RefreshImagePreview();
    EXPECT_EQ(Text(f, "Label2"), "Tiled, not resized");

    // Several selected: the per-image texts are emptied, both tiling buttons unchecked, the
    // origins read "(Set)" and the thumbnail pixmap is cleared.
    f.p.SelectionState = Selection::Several;
    f.w->panel().RefreshPropertiesPanel();
    EXPECT_EQ(f.w->Panel()->title(), "Image Properties");
    EXPECT_EQ(Text(f, "Label3"), "Change Properties for selected images");
    EXPECT_EQ(Text(f, "lblImageSize"), "");
    EXPECT_EQ(Text(f, "Label2"), "");
    EXPECT_EQ(Text(f, "Label7"), "");
    EXPECT_FALSE(Checked(f, 0));
    EXPECT_FALSE(Checked(f, 1));
    EXPECT_FALSE(f.w->findChild<QLabel*>("Image5")->isVisibleTo(f.w.get()));
    EXPECT_EQ(Text(f, "Label9(0)"), "X: (Set)");
    EXPECT_EQ(Text(f, "Label9(1)"), "Y: (Set)");
    EXPECT_EQ(Text(f, "Label10"), "");
    EXPECT_TRUE(f.w->findChild<QLabel*>("Image3")->pixmap().isNull());
    EXPECT_EQ(tiling.count(), 0);
}

// Command1 and originClicked lead to different commands depending on SelectionState; the spies
// count each destination.
TEST(PropertiesPanel, ClicksReachTheirCommands) {
    WindowFixture f;
    ScriptedSource src;
    f.w->SetPanelSource(&src);
    f.layOut();
    Spy tiling(f.w.get(), &MainWindow::tilingChosen);
    Spy origin(f.w.get(), &MainWindow::originEntryRequested);
    Spy defaultResize(f.w->MenuItem("mnuDefaultResize"), &QAction::triggered);
    Spy resize(f.w->MenuItem("mnuResiz"), &QAction::triggered);
    Spy origins(f.w->MenuItem("menuOrig"), &QAction::triggered);
    // A disabled QAction ignores trigger(), so the resize item is enabled for the Several case to
    // reach it.
    f.w->MenuItem("mnuResiz")->setEnabled(true);

    f.p.SelectionState = Selection::Nothing;
    // With nothing selected, Command1 triggers the default-resize menu item.
    f.w->findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(defaultResize.count(), 1);
    // Clicking Option1(0) emits tilingChosen(true) and stores Tiled.
    f.w->findChild<QRadioButton*>("Option1(0)")->click();
    ASSERT_EQ(tiling.count(), 1);
    EXPECT_TRUE(tiling.arg(0));
    EXPECT_EQ(f.p.TilingChoice, Tiling::Tiled);
    // The menu item emits tilingChosen(false) and also moves the radio buttons to match.
    f.w->MenuItem("mnuTileOff")->trigger();
    ASSERT_EQ(tiling.count(), 2);
    EXPECT_FALSE(tiling.arg(1));
    EXPECT_TRUE(Checked(f, 1));
    EXPECT_FALSE(Checked(f, 0));

    f.p.SelectionState = Selection::Several;
    // With several images selected, the same button triggers the image resize item instead.
    f.w->findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(resize.count(), 1);
    // A busy interface applies no tiling.
    f.p.UiBusy = true;
    // While UiBusy is set, the menu item emits nothing; the count stays at 2.
    f.w->MenuItem("mnuTileOn")->trigger();
    EXPECT_EQ(tiling.count(), 2);
    f.p.UiBusy = false;
    // With images selected, an origin click requests entry for that axis; with nothing selected,
    // it triggers the origins menu item and emits no request.
    f.w->Panel()->originClicked(1);
    ASSERT_EQ(origin.count(), 1);
    EXPECT_EQ(origin.arg(0), 1);
    f.p.SelectionState = Selection::Nothing;
    f.w->Panel()->originClicked(0);
    EXPECT_EQ(origins.count(), 1);
    EXPECT_EQ(origin.count(), 1);
}

namespace {

// The box is always 152 x 114; an empty result from ScreenPreviewRects becomes an empty vector, so
// "no rects" and "nothing drawn" look alike here.
std::vector<QRect> Rects(QSize screen, QSize target, int ox, int oy, bool tiled) {
    PreviewPlacement pl;
    pl.box = {152, 114};
    pl.screen = screen;
    pl.target = target;
    pl.originX = ox;
    pl.originY = oy;
    pl.tiled = tiled;
    auto r = ScreenPreviewRects(pl);
    return r ? *r : std::vector<QRect>{};
}

} // namespace

// The scale is 152/1024 = 114/768 = 0.1484375; in the last case the nonzero origin -15 is taken as
// a screen x directly, giving -2.23 rounded to -2, 30 giving 4, and 640 x 480 giving 95 x 71.
TEST(ScreenPreview, SingleImagePlacement) {
    struct Case {
        QSize target;
        int ox, oy;
        QRect rect;
    } cases[] = {
        // Centred on both axes: 800x600 on 1024x768, x0 = 112, y0 = 84.
        {{800, 600}, 0, 0, QRect(17, 12, 119, 89)},
        // Centred horizontally, 100 screen pixels from the top.
        {{800, 600}, 0, 100, QRect(17, 15, 119, 89)},
        // Larger than the screen: a negative start, cut by the box.
        {{2048, 1536}, 0, 0, QRect(-76, -57, 304, 228)},
        {{640, 480}, -15, 30, QRect(-2, 4, 95, 71)},
    };
    // A single image always gives exactly one rect.
    for (const Case& c : cases) {
        const auto r = Rects({1024, 768}, c.target, c.ox, c.oy, false);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0], c.rect) << c.target.width() << " " << c.ox << "," << c.oy;
    }
}

// The copies start one tile before the origin: x from -100 to 600 in steps of 100 is 8 columns,
// and y from -100 to 400 is 6 rows.
TEST(ScreenPreview, TiledGridStartsOneTileBeforeTheOrigin) {
    const auto r = Rects({640, 480}, {100, 100}, 0, 0, true);
    // Rows 0..5, columns 0..7.
    ASSERT_EQ(r.size(), 6u * 8u);
    const double sx = 152.0 / 640, sy = 114.0 / 480; // 0.2375 both
    EXPECT_EQ(r.front().topLeft(), QPoint(qRound(-100 * sx), qRound(-100 * sy)));
    EXPECT_EQ(r.front().size(), QSize(24, 24)); // round(23.75), round(23.75)
    // Last: column 7, row 5 at (600, 400) screen pixels.
    // 142.5 goes to the even neighbour.
    EXPECT_EQ(r.back().topLeft(), QPoint(142, 95));
    // The box is covered.
    QRegion covered;
    // The union of the tiles must cover the whole box with no gap.
    for (const QRect& q : r)
        covered += q;
    EXPECT_TRUE(covered.contains(QRect(0, 0, 152, 114)));
    // A target of 0 cannot be tiled: nothing is drawn.
    PreviewPlacement pl;
    pl.box = {152, 114};
    pl.screen = {640, 480};
    pl.target = {0, 100};
    pl.tiled = true;
    EXPECT_FALSE(ScreenPreviewRects(pl).has_value());
}

// The thumbnail is centred without scaling: (152 - 85) / 2 = 33.5 rounds to 34, and a larger
// thumbnail gives a negative corner, (152 - 200) / 2 = -24.
TEST(ScreenPreview, ImagePreviewCentresTheThumbnailUnscaled) {
    EXPECT_EQ(ImagePreviewPoint({152, 114}, {152, 114}), QPoint(0, 0));
    EXPECT_EQ(ImagePreviewPoint({152, 114}, {85, 114}), QPoint(34, 0)); // 33.5 to even
    EXPECT_EQ(ImagePreviewPoint({152, 114}, {200, 150}), QPoint(-24, -18));
}

// A 100 x 100 tile is tiled over a 640 x 480 screen in screen-preview mode, then shown alone in
// image-preview mode.
TEST(ScreenPreview, ModesDrawIntoTheBox) {
    WindowFixture f(640, 480);
    ScriptedSource src;
    f.w->SetPanelSource(&src);
    f.layOut();
    PanelImage img;
    img.Path = "/pics/tile.bmp";
    img.Tiled = -1;
    img.ImageWidth = 100;
    img.ImageHeight = 100;
    img.StatusPicture = 1;
    img.Thumbnail = QImage(100, 100, QImage::Format_RGB32);
    img.Thumbnail.fill(Qt::yellow);
    src.image = img;
    f.p.SelectionState = Selection::One;
    f.p.PreviewMode = PreviewKind::Screen;
    f.w->panel().RefreshPropertiesPanel();
    const QImage& box = f.w->Preview()->canvas();
    // Tiled: the whole box is yellow.
    EXPECT_EQ(box.pixelColor(0, 0), QColor(Qt::yellow));
    EXPECT_EQ(box.pixelColor(151, 113), QColor(Qt::yellow));
    // Image preview: the 100x100 thumbnail centred, the rest desktop colour.
    f.w->MenuItem("mnuPrevuTyp(1)")->trigger();
    EXPECT_EQ(box.pixelColor(76, 57), QColor(Qt::yellow));
    EXPECT_EQ(box.pixelColor(10, 57), f.w->Preview()->background());
    EXPECT_EQ(box.pixelColor(26, 7), QColor(Qt::yellow));
    EXPECT_EQ(box.pixelColor(25, 7), f.w->Preview()->background());
}
