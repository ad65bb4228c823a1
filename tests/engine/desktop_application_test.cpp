// Handing the wallpaper to the desktop: the desktop values, the sound, the
// FileAlias, the real X root's pixels, Clear Screen, the origin readers and
// the tiling choice.
#include "engine/DesktopApplication.h"
#include "platform/wallpaper/DesktopPainter.h"
#include "queue/ListOperations.h"
#include "support/DiskFaults.h"
#include "support/FakeUserInterface.h"
#include "support/TempFolder.h"
#include "support/WavFile.h"
#include "support/XRootLock.h"

#include "support/DesktopOracle.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <memory>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace muralo;
using muralo::test::FakeUserInterface;
using muralo::test::Faults;
using muralo::test::MakeWav;
using muralo::test::RefusingDisk;
using muralo::test::TempFolder;

namespace {

// The key under HKEY_CURRENT_USER holding the desktop values; the doubled backslash is only C++
// escaping for a single one.
const QString kDesk = QStringLiteral("Control Panel\\Desktop");

// Lets a test choose whether the main window counts as visible; ClearScreen's selection reset
// depends on that.
class WindowUi : public FakeUserInterface {
public:
    bool visible = false;
    bool IsMainWindowVisible() const override { return visible; }
};

// Ties a temporary settings file, a JSON registry, a queue, a list and a DesktopApplication
// together. The sound hooks report whether audio is available, give a clock the test moves by
// hand, and collect each file played instead of playing it.
struct Rig {
    TempFolder tmp;
    Program p;
    SettingsStore settings{tmp.file("Northfen.ini")};
    RegistryStore registry{tmp.file("registry.json")};
    WindowUi ui;
    Queue queue{p};
    QueueList list;
    QueueViewState view;
    QueueContext c{p, settings, registry, ui, queue, list, view, {}};
    DesktopWallpaper desktop;
    QStringList sounds;
    bool audio = true;
    qint64 now = 0;
    SoundPlayer sound{SoundPlayer::Hooks{[this] { return audio; }, [this] { return now; },
                                         [this](const QString& s) { sounds << s; }}};
    DesktopApplication app{c, desktop, sound};

    // Defaults to the file backend, which needs no display. The X tests pass "x11" and a
    // DesktopEnvironment that names the test display.
    explicit Rig(const QString& backend = QStringLiteral("file"),
                 DesktopEnvironment where = DesktopEnvironment())
        : desktop(registry, std::move(where)) {
        desktop.SetBackend(backend);
        p.TempFolder = tmp.path();
        p.TempBitmapPath = tmp.file("muralo32.bmp");
        // A 320x200 screen with a desktop colour of (0,128,128) is what the expected PaintDesktop
        // results use.
        p.ScreenWidth = 320;
        p.ScreenHeight = 200;
        p.DesktopColor = Rgb{0, 128, 128};
        p.QueueName = tmp.file("q.qu2");
    }

    // Reads from the program's settings section; a missing key shows as "<absent>" rather than
    // empty.
    QString setting(const QString& key) const {
        return settings.Read(p.SettingsSection, key, QStringLiteral("<absent>"));
    }
    QString desk(const QString& name) const {
        return registry.ReadText(HKEY_CURRENT_USER, kDesk, name);
    }
    // The bitmap MakeWallpaper would have stored.
    QImage writeBitmap(QSize size) const {
        QImage img(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                img.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, 200));
        // Saved as BMP at TempBitmapPath, where ApplyWallpaper reads it when given only a path.
        img.save(p.TempBitmapPath, "BMP");
        return img;
    }
};

} // namespace

// Tiled 0 is written as "0", and -1 or 1 both as "1". The origins are written as signed decimal
// text, and the readers return them unchanged, including -20 and 1500.
TEST(DesktopApplication, WritesTheDesktopValuesAsSpelled) {
    struct Case {
        int tiled, ox, oy;
        const char *tile, *x, *y;
    };
    const Case cases[] = {{0, 0, 0, "0", "0", "0"},
                          {0, -20, 1500, "0", "-20", "1500"},
                          {-1, 37, -15, "1", "37", "-15"},
                          {1, 0, 100, "1", "0", "100"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ox);
        Rig rig;
        rig.writeBitmap(QSize(30, 20));
        rig.queue.CurrentEntry.Tiled = static_cast<int16_t>(k.tiled);
        rig.queue.CurrentEntry.OriginX = static_cast<int16_t>(k.ox);
        rig.queue.CurrentEntry.OriginY = static_cast<int16_t>(k.oy);
        rig.app.ApplyWallpaper(rig.p.TempBitmapPath);
        EXPECT_EQ(rig.desk(QStringLiteral("TileWallpaper")), QLatin1String(k.tile));
        EXPECT_EQ(rig.desk(QStringLiteral("WallpaperOriginX")), QLatin1String(k.x));
        EXPECT_EQ(rig.desk(QStringLiteral("WallpaperOriginY")), QLatin1String(k.y));
        EXPECT_EQ(rig.desk(QStringLiteral("Wallpaper")), rig.p.TempBitmapPath);
        EXPECT_EQ(rig.app.ReadWallpaperOriginX(), k.ox);
        EXPECT_EQ(rig.app.ReadWallpaperOriginY(), k.oy);
        // The names are stored as the program spells them.
        QFile raw(rig.tmp.file("registry.json"));
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray json = raw.readAll();
        // The raw JSON is searched case-sensitively, so the two origin names must be stored in
        // lower case, while TileWallpaper and Wallpaper keep their capitals.
        for (const char* name :
             {"\"TileWallpaper\"", "\"wallpaperoriginx\"", "\"wallpaperoriginy\"", "\"Wallpaper\""})
            EXPECT_TRUE(json.contains(name)) << name;
        // The desktop painted with the values just written.
        EXPECT_EQ(rig.desktop.LastPainting(),
                  PaintDesktop(QImage(rig.p.TempBitmapPath), k.tiled != 0, k.ox, k.oy,
                               QSize(320, 200), QColor(0, 128, 128)));
    }
}

TEST(DesktopApplication, SetDesktopWallpaperSavesFileAliasFirst) {
    Rig rig;
    rig.writeBitmap(QSize(10, 10));
    rig.p.CurrentWallpaperName = QStringLiteral("/pictures/beach.jpg");
    int aliasSeenByDesktop = 0;
    // The slot counts only if FileAlias already holds the new name when the desktop announces its
    // change. A count of 1 therefore shows the alias was saved before the desktop was told.
    QObject::connect(&rig.desktop, &DesktopWallpaper::DesktopSettingsChanged, [&] {
        if (rig.setting(QStringLiteral("FileAlias")) == u"/pictures/beach.jpg")
            ++aliasSeenByDesktop;
    });
    rig.app.SetDesktopWallpaper(rig.p.TempBitmapPath);
    EXPECT_EQ(aliasSeenByDesktop, 1);
    EXPECT_EQ(rig.setting(QStringLiteral("FileAlias")), QStringLiteral("/pictures/beach.jpg"));
}

TEST(DesktopApplication, ChoosesTheSound) {
    struct Case {
        const char* what;
        int option;
        int noDefault;
        const char* own;
        bool defaultSet;
        const char* expected; // "default", "own" or ""
    };
    // Option 0 plays the default sound unless the header's NoDefaultSound is set or no default is
    // configured. Option 2 plays the entry's own file even with NoDefaultSound, unless the name is
    // blank. Option 1 and unknown options play nothing.
    const Case cases[] = {
        {"default sound", 0, 0, "", true, "default"},
        {"default sound, queue has none", 0, 1, "", true, ""},
        {"default sound, none set", 0, 0, "", false, ""},
        {"no sound", 1, 0, "own.wav", true, ""},
        {"own sound", 2, 0, "own.wav", true, "own"},
        {"own sound, queue has no default", 2, 1, "own.wav", true, "own"},
        {"own sound, blank file", 2, 0, "   ", true, ""},
        {"unknown option", 3, 0, "own.wav", true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Rig rig;
        rig.writeBitmap(QSize(10, 10));
        const QString def = rig.tmp.write("default.wav", MakeWav(200));
        const QString own = rig.tmp.write("own.wav", MakeWav(200));
        rig.p.DefaultSoundFile = k.defaultSet ? def : QString();
        rig.queue.Header.NoDefaultSound = static_cast<int16_t>(k.noDefault);
        rig.queue.CurrentEntry.SoundOption = static_cast<int16_t>(k.option);
        const QString ownText = QLatin1String(k.own);
        // A real own-sound path is padded with two spaces on each side, so the expected unpadded
        // result shows the name is trimmed. A blank name is kept as it is.
        rig.queue.CurrentEntry.SoundFile = ownText.trimmed().isEmpty()
                                               ? ownText
                                               : QStringLiteral("  ") + own + QStringLiteral("  ");
        const QString expected = QLatin1String(k.expected) == u"default" ? def
                                 : QLatin1String(k.expected) == u"own"   ? own
                                                                         : QString();
        // The choice is checked both directly and through ApplyWallpaper. The latter must also set
        // the wallpaper whether or not a sound plays.
        EXPECT_EQ(
            WallpaperSoundFor(rig.queue.CurrentEntry, rig.queue.Header, rig.p.DefaultSoundFile),
            expected);
        rig.app.ApplyWallpaper(rig.p.TempBitmapPath);
        EXPECT_EQ(rig.sounds, expected.isEmpty() ? QStringList() : QStringList{expected});
        EXPECT_EQ(rig.desk(QStringLiteral("Wallpaper")), rig.p.TempBitmapPath);
    }
}

TEST(DesktopApplication, SecondChangeDoesNotCutTheFirstSoundShort) {
    Rig rig;
    rig.writeBitmap(QSize(10, 10));
    const QString first = rig.tmp.write("first.wav", MakeWav(1000));
    const QString second = rig.tmp.write("second.wav", MakeWav(1000));
    rig.queue.CurrentEntry.SoundOption = 2;
    rig.queue.CurrentEntry.SoundFile = first;
    rig.app.ApplyWallpaper(rig.p.TempBitmapPath);
    // Only 10 clock units pass before the second change. The played list holding only the first
    // file shows that the second change started no sound over it, while the desktop still got the
    // new wallpaper.
    rig.now += 10;
    rig.queue.CurrentEntry.SoundFile = second;
    rig.app.ApplyWallpaper(rig.p.TempBitmapPath);
    EXPECT_EQ(rig.sounds, QStringList{first});
    // Both changes reached the desktop.
    EXPECT_EQ(rig.desk(QStringLiteral("Wallpaper")), rig.p.TempBitmapPath);
}

TEST(DesktopApplication, ClearScreen) {
    // With the main window shown, clearing also unselects the list and refreshes the panel. With
    // it in the tray, the selection and the refresh count stay as they were.
    for (const bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "main window shown" : "main window in the tray");
        Rig rig;
        rig.ui.visible = visible;
        rig.writeBitmap(QSize(10, 10));
        rig.p.CurrentWallpaperName = QStringLiteral("/pictures/beach.jpg");
        rig.app.ApplyWallpaper(rig.p.TempBitmapPath);
        rig.list.AddRow(QStringLiteral("a.jpg"), 3, 1);
        rig.list.SetSelected(1, true);
        rig.p.SelectionState = Selection::One;
        const int refreshesBefore = rig.ui.panelRefreshes;

        rig.app.ClearScreen();
        // "(None)" goes into the current name, FileAlias and the desktop's Wallpaper value. The
        // temporary bitmap is deleted, and the desktop is painted with only the colour.
        EXPECT_EQ(rig.p.CurrentWallpaperName, QStringLiteral("(None)"));
        EXPECT_EQ(rig.setting(QStringLiteral("FileAlias")), QStringLiteral("(None)"));
        EXPECT_EQ(rig.desk(QStringLiteral("Wallpaper")), QStringLiteral("(None)"));
        EXPECT_FALSE(QFileInfo::exists(rig.p.TempBitmapPath));
        EXPECT_EQ(rig.desktop.LastPainting(),
                  PaintDesktop(QImage(), false, 0, 0, QSize(320, 200), QColor(0, 128, 128)));
        if (visible) {
            EXPECT_EQ(rig.p.SelectionState, Selection::Nothing);
            EXPECT_FALSE(rig.list.Row(1).Selected);
            EXPECT_GT(rig.ui.panelRefreshes, refreshesBefore);
        } else {
            EXPECT_EQ(rig.p.SelectionState, Selection::One);
            EXPECT_TRUE(rig.list.Row(1).Selected);
            EXPECT_EQ(rig.ui.panelRefreshes, refreshesBefore);
        }
        // Nothing left to delete: still fine.
        rig.app.ClearScreen();
        EXPECT_FALSE(QFileInfo::exists(rig.p.TempBitmapPath));
    }
}

TEST(DesktopApplication, ReadsTheDesktopOrigins) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading spaces are skipped, fractions are rounded, and trailing text after the number is
    // ignored, so " 12.5" gives 12 and "13.5px" gives 14, a half rounding to the even neighbour.
    // Missing, empty or non-numeric text gives 0.
    const Case cases[] = {{nullptr, 0},  {"", 0},        {"abc", 0},    {"-15", -15},
                          {" 12.5", 12}, {"13.5px", 14}, {"1500", 1500}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text ? k.text : "(missing)");
        Rig rig;
        if (k.text) {
            rig.registry.WriteText(HKEY_CURRENT_USER, kDesk, QStringLiteral("WallpaperOriginX"),
                                   QLatin1String(k.text));
            rig.registry.WriteText(HKEY_CURRENT_USER, kDesk, QStringLiteral("WallpaperOriginY"),
                                   QLatin1String(k.text));
        }
        EXPECT_EQ(rig.app.ReadWallpaperOriginX(), k.value);
        EXPECT_EQ(rig.app.ReadWallpaperOriginY(), k.value);
    }
}

namespace {

// A queue of four single images at positions 1-4 in the list.
void makeQueue(Rig& rig) {
    // Writes a fresh header. For positions 1 to 4 it then takes a free record, stores an entry
    // with path /pictures/N.jpg and resize method 2, and adds a single-image row. Finally it sets
    // ImageCount 4 and DefaultTiled 0 and saves the header.
    rig.queue.ResetHeader();
    ASSERT_TRUE(rig.queue.WriteHeader(rig.p.QueueName, rig.queue.Header));
    for (int pos = 1; pos <= 4; ++pos) {
        const int slot = rig.queue.TakeFreeRecord(rig.queue.Header, pos, rig.p.QueueName);
        ASSERT_GT(slot, 0);
        rig.queue.CurrentEntry = ImageEntry();
        rig.queue.CurrentEntry.Path = QStringLiteral("/pictures/%1.jpg").arg(pos);
        rig.queue.CurrentEntry.ResizeMethod = 2;
        ASSERT_TRUE(rig.queue.WriteEntry(rig.p.QueueName, slot));
        rig.list.AddRow(QStringLiteral("%1.jpg").arg(pos), IconSingle, pos);
    }
    rig.queue.Header.ImageCount = 4;
    rig.queue.Header.DefaultTiled = 0;
    rig.queue.SaveHeader();
}

// Maps a list position to its record through RecordOf, reads it from the queue file and returns
// its Tiled value.
int storedTiled(Rig& rig, int position) {
    EXPECT_TRUE(rig.queue.ReadEntry(rig.queue.RecordOf(position)));
    return rig.queue.CurrentEntry.Tiled;
}

// Reads the header back from disk rather than from memory, so a default kept only in memory does
// not count.
int storedDefaultTiled(Rig& rig) {
    QueueHeader h;
    EXPECT_TRUE(Queue::ReadHeaderFile(rig.p.QueueName, h));
    return h.DefaultTiled;
}

} // namespace

// With rows 1, 2 and 4 selected, only their records become Tiled -1 with a tiled icon. Row 3 and
// the queue default stay 0, and the hourglass, the pointer restore and the panel refresh each
// happen once.
TEST(ChooseTiling, AppliesToTheSelectedImagesOnly) {
    Rig rig;
    makeQueue(rig);
    for (int row : {1, 2, 4})
        rig.list.SetSelected(row, true);
    rig.p.SelectionState = Selection::Several;
    rig.app.ChooseTiling(true);
    EXPECT_EQ(rig.p.TilingChoice, Tiling::Tiled);
    EXPECT_EQ(storedTiled(rig, 1), -1);
    EXPECT_EQ(storedTiled(rig, 2), -1);
    EXPECT_EQ(storedTiled(rig, 3), 0);
    EXPECT_EQ(storedTiled(rig, 4), -1);
    EXPECT_EQ(rig.list.Row(1).Icon, IconTiled);
    EXPECT_EQ(rig.list.Row(3).Icon, IconSingle);
    EXPECT_EQ(storedDefaultTiled(rig), 0);
    EXPECT_EQ(rig.ui.hourglassShown, 1);
    EXPECT_EQ(rig.ui.pointerRestored, 1);
    EXPECT_EQ(rig.ui.panelRefreshes, 1);
    // Nothing reaches the desktop before the next change.
    EXPECT_TRUE(rig.desk(QStringLiteral("TileWallpaper")).isEmpty());

    rig.app.ChooseTiling(false);
    EXPECT_EQ(rig.p.TilingChoice, Tiling::Single);
    EXPECT_EQ(storedTiled(rig, 2), 0);
    EXPECT_EQ(rig.list.Row(2).Icon, IconSingle);
}

// With nothing selected, the choice goes only to the header's DefaultTiled as -1, and every entry
// record keeps 0.
TEST(ChooseTiling, WithoutSelectionChangesTheQueueDefault) {
    Rig rig;
    makeQueue(rig);
    rig.p.SelectionState = Selection::Nothing;
    rig.app.ChooseTiling(true);
    EXPECT_EQ(rig.p.TilingChoice, Tiling::Tiled);
    EXPECT_EQ(storedDefaultTiled(rig), -1);
    for (int pos = 1; pos <= 4; ++pos)
        EXPECT_EQ(storedTiled(rig, pos), 0);
}

// The queue's default, when its file refuses it: said, and the choice
// and the panel go back to the default the file keeps.
TEST(ChooseTiling, ADefaultTheQueueFileRefusesIsNotTaken) {
    Rig rig;
    makeQueue(rig);
    rig.p.SelectionState = Selection::Nothing;
    rig.p.TilingChoice = Tiling::Single;
    {
        // Within this block disk writes are refused, and the expected EROFS message shows that the
        // header save fails. The in-memory header, the choice and the panel must then return to
        // the file's default.
        RefusingDisk disk;
        Faults faults(&disk);
        rig.app.ChooseTiling(true);
    }
    EXPECT_EQ(rig.p.TilingChoice, Tiling::Single);
    EXPECT_EQ(rig.queue.Header.DefaultTiled, 0);
    EXPECT_EQ(storedDefaultTiled(rig), 0);
    EXPECT_EQ(rig.ui.panelRefreshes, 1);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages.back().text, FileNotSavedMessage(rig.p.QueueName, EROFS));
}

// A UiBusy call is ignored entirely. A FileBusy call records the choice but touches no record and
// shows no hourglass.
TEST(ChooseTiling, BacksOffWhileBusy) {
    Rig rig;
    makeQueue(rig);
    rig.list.SetSelected(1, true);
    rig.p.SelectionState = Selection::One;
    rig.p.TilingChoice = Tiling::Single;
    rig.p.UiBusy = true; // the panel setting its own buttons
    rig.app.ChooseTiling(true);
    rig.p.UiBusy = false;
    EXPECT_EQ(rig.p.TilingChoice, Tiling::Single);
    EXPECT_EQ(storedTiled(rig, 1), 0);

    rig.p.FileBusy = true; // the choice is kept, the records are not touched
    rig.app.ChooseTiling(true);
    rig.p.FileBusy = false;
    EXPECT_EQ(rig.p.TilingChoice, Tiling::Tiled);
    EXPECT_EQ(storedTiled(rig, 1), 0);
    EXPECT_EQ(rig.ui.hourglassShown, 0);
}

// ---- The real X root under Xvfb ----

namespace {

// Counts X errors since pixmapAlive last reset it. The handler returns 0, so a failed request is
// only counted and does not end the process.
int g_xErrors = 0;
int countXError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

struct XRoot {
    Display* dpy = nullptr;
    XErrorHandler previous = nullptr;
    // The counting handler goes in before the connection opens. The destructor closes the
    // connection before putting the previous handler back, so errors raised while closing are
    // still counted.
    explicit XRoot(const QString& name) {
        previous = XSetErrorHandler(countXError);
        dpy = XOpenDisplay(name.toLocal8Bit().constData());
    }
    ~XRoot() {
        if (dpy) XCloseDisplay(dpy);
        XSetErrorHandler(previous);
    }
    QSize size() const {
        return QSize(DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
    }
    // Reads the whole root window as a ZPixmap and takes bits 16-23, 8-15 and 0-7 of each pixel as
    // red, green and blue, which assumes a visual laid out with those masks.
    QImage grab() const {
        const QSize s = size();
        XImage* img =
            XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, s.width(), s.height(), AllPlanes, ZPixmap);
        QImage out(s, QImage::Format_RGB32);
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) {
                const unsigned long px = XGetPixel(img, x, y);
                out.setPixel(x, y, qRgb((px >> 16) & 0xff, (px >> 8) & 0xff, px & 0xff));
            }
        XDestroyImage(img);
        return out;
    }
    // Reads one item of type PIXMAP from the named root property. It gives 0 when the property is
    // missing, of another type or empty. Format-32 data comes back from Xlib as longs, which is
    // why an unsigned long is read.
    unsigned long pixmapProperty(const char* name) const {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        unsigned long value = 0;
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, name, False), 0, 1,
                               False, XA_PIXMAP, &type, &format, &n, &after, &data) == Success &&
            data && n == 1)
            value = *reinterpret_cast<unsigned long*>(data);
        if (data) XFree(data);
        return value;
    }
    // What another wallpaper setter leaves behind: a root pixmap named by
    // both properties, kept by a connection that has closed.
    unsigned long setByAnotherProgram() const {
        // A separate connection creates an 8x8 pixmap, names it in both root properties and sets
        // RetainPermanent, so the pixmap outlives XCloseDisplay. It gives 0 if that connection
        // cannot be opened.
        Display* other = XOpenDisplay(DisplayString(dpy));
        if (!other) return 0;
        const Window root = DefaultRootWindow(other);
        const Pixmap pm =
            XCreatePixmap(other, root, 8, 8, DefaultDepth(other, DefaultScreen(other)));
        const unsigned long id = pm;
        for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
            XChangeProperty(other, root, XInternAtom(other, name, False), XA_PIXMAP, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
        XSetCloseDownMode(other, RetainPermanent);
        XCloseDisplay(other);
        return id;
    }
    // XGetGeometry on a freed id reports its error asynchronously. Syncing before resetting the
    // count and again after the request means only this request's error is counted.
    bool pixmapAlive(unsigned long id) const {
        XSync(dpy, False);
        g_xErrors = 0;
        Window r;
        int x, y;
        unsigned w, h, b, d;
        const Status ok = XGetGeometry(dpy, id, &r, &x, &y, &w, &h, &b, &d);
        XSync(dpy, False);
        return ok != 0 && g_xErrors == 0;
    }
};

struct XRig {
    QString display = qEnvironmentVariable("MURALO_X_DISPLAY");
    muralo::test::XRootLock lock{display};
    // False when no display is named or the root lock cannot be taken.
    bool ready() { return !display.isEmpty() && lock.lock(); }
    DesktopEnvironment where() const {
        DesktopEnvironment w;
        w.xDisplay = display;
        return w;
    }
};

// A real X root, locked for the test, with a connection of the test's own.
class X11Desktop : public ::testing::Test {
protected:
    // Skips when there is no display. Otherwise it takes the root lock before opening the test's
    // own connection, so tests sharing the root never overlap.
    void SetUp() override {
        if (x.display.isEmpty()) GTEST_SKIP() << "MURALO_X_DISPLAY is not set";
        ASSERT_TRUE(x.ready());
        rootOwner = std::make_unique<XRoot>(x.display);
        ASSERT_NE(rootOwner->dpy, nullptr);
    }
    XRig x;
    std::unique_ptr<XRoot> rootOwner;
};

} // namespace

TEST_F(X11Desktop, RootShowsWhatTheWindowsDesktopWould) {
    XRoot& root = *rootOwner;
    const QSize screen = root.size();

    struct Case {
        const char* what;
        int tiled, ox, oy;
    };
    const Case cases[] = {{"centred single image", 0, 0, 0},
                          {"single image at -20,1500", 0, -20, 1500},
                          {"X centred, Y at 100", 0, 0, 100},
                          {"tiled with an origin", -1, 37, -15}};
    // Uses the x11 backend on the real display and sizes the program's screen from the root, so
    // the expected-pixel function covers every root pixel.
    Rig rig(QStringLiteral("x11"), x.where());
    ASSERT_EQ(rig.desktop.BackendName(), QStringLiteral("x11"));
    rig.p.ScreenWidth = screen.width();
    rig.p.ScreenHeight = screen.height();
    const QImage bmp = rig.writeBitmap(QSize(150, 97));
    const QRgb color = qRgb(0, 128, 128);
    // Another program's wallpaper goes, and its pixmap with it.
    const unsigned long foreign = root.setByAnotherProgram();
    ASSERT_TRUE(root.pixmapAlive(foreign));
    unsigned long previous = 0;
    // Each root pixel must match ExpectedDesktopPixel for the case's tiling and origin. Both
    // properties must name the same live pixmap, the foreign pixmap must be gone after the first
    // change, and every later change must keep the same pixmap id.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rig.queue.CurrentEntry.Tiled = static_cast<int16_t>(k.tiled);
        rig.queue.CurrentEntry.OriginX = static_cast<int16_t>(k.ox);
        rig.queue.CurrentEntry.OriginY = static_cast<int16_t>(k.oy);
        rig.app.ApplyWallpaper(rig.p.TempBitmapPath);

        const QImage shown = root.grab();
        for (int y = 0; y < screen.height(); ++y)
            for (int xx = 0; xx < screen.width(); ++xx)
                ASSERT_EQ(
                    shown.pixel(xx, y),
                    test::ExpectedDesktopPixel(bmp, k.tiled != 0, k.ox, k.oy, screen, color, xx, y))
                    << xx << "," << y;

        const unsigned long current = root.pixmapProperty("_XROOTPMAP_ID");
        EXPECT_NE(current, 0u);
        EXPECT_EQ(root.pixmapProperty("ESETROOT_PMAP_ID"), current);
        EXPECT_TRUE(root.pixmapAlive(current));
        EXPECT_NE(current, foreign);
        EXPECT_FALSE(root.pixmapAlive(foreign)) << "the other program's pixmap is freed";
        // Our own pixmap of the screen's size is painted over in place.
        if (previous) {
            EXPECT_EQ(previous, current);
        }
        previous = current;
    }

    // After clearing, every third pixel each way must be the plain desktop colour, the bitmap file
    // must be gone, and the pixmap named by the root property must still exist.
    rig.app.ClearScreen();
    const QImage cleared = root.grab();
    for (int y = 0; y < screen.height(); y += 3)
        for (int xx = 0; xx < screen.width(); xx += 3)
            ASSERT_EQ(cleared.pixel(xx, y), color);
    EXPECT_FALSE(QFileInfo::exists(rig.p.TempBitmapPath));
    EXPECT_TRUE(root.pixmapAlive(root.pixmapProperty("_XROOTPMAP_ID")));
}

TEST_F(X11Desktop, APictureHandedOverIsShownWithoutReadingTheFile) {
    XRoot& root = *rootOwner;
    const QSize screen = root.size();
    Rig rig(QStringLiteral("x11"), x.where());
    rig.p.ScreenWidth = screen.width();
    rig.p.ScreenHeight = screen.height();
    // The file holds one picture, memory another: memory is what shows.
    rig.writeBitmap(QSize(64, 48));
    // Red is 255-x, green is 3y and blue is 40, so at (10,20) the pixel is (245,60,40); this
    // differs from the 64x48 file, so any pixel taken from the file would fail the check.
    QImage picture(QSize(90, 70), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int xx = 0; xx < picture.width(); ++xx)
            picture.setPixel(xx, y, qRgb(255 - xx, y * 3, 40));
    rig.queue.CurrentEntry.Tiled = -1;
    rig.queue.CurrentEntry.OriginX = 5;
    rig.queue.CurrentEntry.OriginY = 9;
    // The overload that takes an entry and an image paints from memory, tiled at origin 5,9, and
    // is checked on every seventh pixel. The registry's Wallpaper value still names the temporary
    // bitmap path.
    rig.app.ApplyWallpaper(rig.p.TempBitmapPath, rig.queue.CurrentEntry, picture);

    const QImage shown = root.grab();
    const QRgb color = qRgb(0, 128, 128);
    for (int y = 0; y < screen.height(); y += 7)
        for (int xx = 0; xx < screen.width(); xx += 7)
            ASSERT_EQ(shown.pixel(xx, y),
                      test::ExpectedDesktopPixel(picture, true, 5, 9, screen, color, xx, y))
                << xx << "," << y;
    EXPECT_EQ(rig.registry.ReadText(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Desktop"),
                                    QStringLiteral("Wallpaper")),
              rig.p.TempBitmapPath);
}
