// Positioning on a real X display with a window manager: the program runs
// as it would for a person, driven by xdotool, and the stored origins and
// the desktop's pixels are read back afterwards.
#include "queue/Queue.h"
#include "support/DesktopOracle.h"
#include "support/TempFolder.h"
#include "support/XRootLock.h"
#include "ui/main/Positioning.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace muralo;

namespace {

// Owns one display connection; d stays null if XOpenDisplay fails, and the destructor closes only
// an open connection.
struct X11 {
    Display* d = nullptr;
    explicit X11(const char* name) : d(XOpenDisplay(name)) {}
    ~X11() {
        if (d) XCloseDisplay(d);
    }
    Window root() const { return DefaultRootWindow(d); }
    // A window manager following the extended window-manager hints sets _NET_SUPPORTING_WM_CHECK
    // on the root; only the property's presence is checked, not whether its window still exists.
    bool windowManagerRunning() {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, root(), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &n, &after, &data);
        const bool present = data && n > 0;
        if (data) XFree(data);
        return present;
    }
    // The root pixmap the program painted (what the desktop shows under
    // every window).
    QImage rootPicture() {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        // _XROOTPMAP_ID holds the root pixmap's id; with no such property the function returns a
        // null QImage.
        XGetWindowProperty(d, root(), XInternAtom(d, "_XROOTPMAP_ID", False), 0, 1, False,
                           XA_PIXMAP, &type, &format, &n, &after, &data);
        Pixmap pm = None;
        if (data && n > 0) pm = *reinterpret_cast<Pixmap*>(data);
        if (data) XFree(data);
        if (pm == None) return {};
        const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
        // Reads the whole screen area of the pixmap; each pixel value gets an opaque alpha so it
        // compares with QRgb values.
        XImage* xi = XGetImage(d, pm, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!xi) return {};
        QImage out(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.setPixel(x, y, QRgb(XGetPixel(xi, x, y)) | 0xff000000u);
        XDestroyImage(xi);
        return out;
    }
};

// Polls f every 50 ms until ms have passed, then tries once more, so a condition met at the
// deadline still counts.
template <typename F> bool WaitFor(F f, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (f()) return true;
        QThread::msleep(50);
    }
    return f();
}

// Every xdotool call runs with the system environment, its DISPLAY set to the test display.
struct Desk {
    QString display;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    // xdotool's output, trimmed; empty when it fails.
    QString xdo(const QStringList& args, int ms = 10000) const {
        // On timeout the process is killed and the result is empty, the same as a failed search.
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        if (!p.waitForFinished(ms)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    QString find(const QString& title) const {
        // The title is anchored at both ends, so only an exact match counts among visible windows;
        // only the first id is returned.
        return xdo({"search", "--onlyvisible", "--name", "^" + title + "$"}).section('\n', 0, 0);
    }
    // The window's place and size as the X server has them.
    QRect geometry(const QString& id) const {
        // Parses the KEY=VALUE lines; if xdotool fails, no key matches and the default empty QRect
        // comes back, which is how a closed window is recognised.
        const QString out = xdo({"getwindowgeometry", "--shell", id});
        QRect r;
        for (const QString& line : out.split('\n')) {
            const QString key = line.section('=', 0, 0), value = line.section('=', 1);
            if (key == "X") r.moveLeft(value.toInt());
            if (key == "Y") r.moveTop(value.toInt());
            if (key == "WIDTH") r.setWidth(value.toInt());
            if (key == "HEIGHT") r.setHeight(value.toInt());
        }
        return r;
    }
};

// Red rises across x, green down y, and blue alternates 60 and 180 in 10-pixel squares, so a
// shifted copy does not match at the sampled points.
QImage Pattern(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgb((x * 255) / w, (y * 255) / h, 60 + ((x / 10 + y / 10) & 1) * 120));
    return img;
}

} // namespace

TEST(PositioningOnX, DragAndDoubleClickStoreTheOriginEscStoresNothingAndTheWallpaperFollows) {
    const char* name = std::getenv("MURALO_X_DISPLAY");
    // The test needs a display named in MURALO_X_DISPLAY and the xdotool program; without either
    // it is skipped.
    if (!name || !*name) GTEST_SKIP() << "no X display for this test";
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool missing";
    // The lock is held for the whole test, so other tests using this display's root wait.
    test::XRootLock lock(QString::fromLocal8Bit(name));
    ASSERT_TRUE(lock.lock());
    X11 x(name);
    ASSERT_NE(x.d, nullptr);
    const QSize screen(DisplayWidth(x.d, DefaultScreen(x.d)),
                       DisplayHeight(x.d, DefaultScreen(x.d)));

    Desk desk;
    desk.display = QString::fromLocal8Bit(name);
    desk.env.insert("DISPLAY", desk.display);

    QProcess wm;
    // openbox is started only when no window manager is present, and the test waits until the
    // check property appears.
    if (!x.windowManagerRunning()) {
        const QString openbox = QStandardPaths::findExecutable("openbox");
        if (openbox.isEmpty()) GTEST_SKIP() << "openbox is not installed";
        wm.setProcessEnvironment(desk.env);
        wm.start(openbox, {"--sm-disable"});
        ASSERT_TRUE(wm.waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return x.windowManagerRunning(); })) << "openbox did not start";
    }

    // A queue of one 200 x 100 image at origins 0 (centred) and 50, shown
    // at its own size.
    test::TempFolder home;
    const QString image = home.file("pattern.png");
    const QImage picture = Pattern(200, 100);
    ASSERT_TRUE(picture.save(image, "PNG"));
    Program p;
    p.ProgramFolder = home.path();
    p.QueueName = home.file("q.qu2");
    Queue q(p);
    q.ResetHeader();
    // Method 2 for both defaults and the entry keeps the image at its own 200 x 100 size.
    q.Header.SmallMethod = q.Header.LargeMethod = 2;
    q.Header.ImageCount = 1;
    q.SaveHeader();
    q.CurrentEntry.Path = image;
    q.CurrentEntry.OriginX = 0;
    q.CurrentEntry.OriginY = 50;
    q.CurrentEntry.ImageWidth = 200;
    q.CurrentEntry.ImageHeight = 100;
    q.CurrentEntry.ColorDepth = 24;
    q.CurrentEntry.ResizeMethod = 2;
    // The entry is written to a free record; the slot number lets stored() read it back.
    const int slot = q.TakeFreeRecord(q.Header, 1, p.QueueName);
    ASSERT_GT(slot, 0);
    ASSERT_TRUE(q.WriteEntry(p.QueueName, slot));
    // A fresh Program and Queue read the record from the file, so stored() sees what the running
    // program wrote.
    auto stored = [&] {
        Program p2;
        p2.QueueName = p.QueueName;
        Queue q2(p2);
        EXPECT_TRUE(q2.ReadEntry(slot));
        return q2.CurrentEntry;
    };

    QProcessEnvironment env = desk.env;
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Config, data and runtime folders inside the temporary home keep the program away from the
    // person's settings; dropping WAYLAND_DISPLAY leaves X as its only display.
    env.insert("XDG_CONFIG_HOME", home.file("config"));
    env.insert("XDG_DATA_HOME", home.file("data"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.remove("WAYLAND_DISPLAY");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(MURALO_BINARY, {p.QueueName, "--desktop", "x11"});
    ASSERT_TRUE(program.waitForStarted());
    // Kills the program at scope exit, including after a failed ASSERT.
    struct Stop {
        QProcess& proc;
        ~Stop() {
            proc.kill();
            proc.waitForFinished(5000);
        }
    } stop{program};

    // The program starts in the task bar; the person brings it back and
    // picks the image.
    QString main;
    QStringList named;
    ASSERT_TRUE(WaitFor([&] {
        // Collects every window with the exact title, mapped or not.
        named = desk.xdo({"search", "--name", "^Muralo32 Wallpaper Manager$"}).split('\n');
        return !named.join(QString()).isEmpty();
    }));
    // The toolkit names a helper window alike; the one that maps is the
    // main window.
    ASSERT_TRUE(WaitFor([&] {
        // Activating each candidate brings the main window back; only the one that becomes visible
        // is found by find().
        for (const QString& id : named)
            desk.xdo({"windowactivate", id}, 2000);
        main = desk.find("Muralo32 Wallpaper Manager");
        return !main.isEmpty();
    }));
    QThread::msleep(300);
    // The list's first row, where the window's fixed layout puts it.
    desk.xdo({"mousemove", "--window", main, "127", "262", "click", "1"});
    QThread::msleep(300);
    desk.xdo({"key", "ctrl+w"});

    QString pos;
    ASSERT_TRUE(WaitFor([&] { return !(pos = desk.find("Position")).isEmpty(); }))
        << "the positioning window did not open";
    QRect g;
    ASSERT_TRUE(WaitFor([&] {
        g = desk.geometry(pos);
        // Origin Y 50 gives a top edge of 49, one less, and origin X 0 centres the window
        // horizontally.
        return g.size() == QSize(200, 100) && g.y() == 49;
    })) << "geometry "
        << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    EXPECT_EQ(g.x(), (screen.width() - 200) / 2);
    EXPECT_TRUE(desk.find("Muralo32 Wallpaper Manager").isEmpty()) << "the main window stayed";

    // The instructions cover the small image: the person reads them and
    // presses their OK.
    auto pressMessageOk = [&] {
        QString message;
        const bool shown = WaitFor([&] {
            for (const QString& id :
                 desk.xdo({"search", "--onlyvisible", "--classname", "muralo32"}).split('\n'))
                if (!id.isEmpty() && id != pos && desk.geometry(id).width() > 200) message = id;
            return !message.isEmpty();
        });
        EXPECT_TRUE(shown) << "no message window";
        if (!shown) return;
        const QRect m = desk.geometry(message);
        const QRect image = desk.geometry(pos);
        EXPECT_NEAR(m.center().x(), image.center().x(), 1) << "not centred on the image";
        EXPECT_NEAR(m.center().y(), image.center().y(), 1) << "not centred on the image";
        desk.xdo({"mousemove", QString::number(m.center().x()), QString::number(m.bottom() - 16),
                  "click", "1"});
        EXPECT_TRUE(WaitFor([&] { return desk.geometry(message).isEmpty(); }))
            << "the message window stayed";
    };
    pressMessageOk();

    // Drag 100 pixels to the right, then double-click.
    const QPoint grab = g.topLeft() + QPoint(60, 40);
    desk.xdo({"mousemove", QString::number(grab.x()), QString::number(grab.y())});
    desk.xdo({"mousedown", "1"});
    for (int dx = 10; dx <= 100; dx += 10) {
        desk.xdo({"mousemove", QString::number(grab.x() + dx), QString::number(grab.y())});
        QThread::msleep(20);
    }
    desk.xdo({"mouseup", "1"});
    ASSERT_TRUE(WaitFor([&] { return desk.geometry(pos).x() == g.x() + 100; }))
        << "the window is at " << desk.geometry(pos).x();
    EXPECT_EQ(desk.geometry(pos).y(), 49);
    // Two clicks 60 ms apart make the double-click that ends positioning and stores the origin.
    desk.xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_TRUE(WaitFor([&] { return desk.find("Position").isEmpty(); }))
        << "the double click did not close the positioning window";
    // The stored origin is one more than the window's left edge, the same one-pixel offset seen
    // for Y.
    ASSERT_TRUE(WaitFor([&] { return stored().OriginX == g.x() + 100 + 1; }))
        << "OriginX " << stored().OriginX;
    EXPECT_EQ(stored().OriginY, 50);
    ASSERT_TRUE(WaitFor([&] { return !desk.find("Muralo32 Wallpaper Manager").isEmpty(); }))
        << "the main window did not come back";

    // Again, a drag and Esc: nothing is stored.
    const ImageEntry before = stored();
    desk.xdo({"windowactivate", "--sync", desk.find("Muralo32 Wallpaper Manager")}, 3000);
    desk.xdo({"key", "ctrl+w"});
    ASSERT_TRUE(WaitFor([&] { return !(pos = desk.find("Position")).isEmpty(); }));
    // Reopening places the window one pixel left of the stored origin.
    ASSERT_TRUE(WaitFor([&] { return desk.geometry(pos).x() == before.OriginX - 1; }));
    g = desk.geometry(pos);
    pressMessageOk();
    desk.xdo({"mousemove", QString::number(g.x() + 20), QString::number(g.y() + 20)});
    desk.xdo({"mousedown", "1"});
    desk.xdo({"mousemove", QString::number(g.x() + 80), QString::number(g.y() + 90)});
    desk.xdo({"mouseup", "1"});
    // Only x is waited on; Esc must then close the window and leave both origins unchanged.
    ASSERT_TRUE(WaitFor([&] { return desk.geometry(pos).x() == g.x() + 60; }));
    desk.xdo({"key", "Escape"});
    ASSERT_TRUE(WaitFor([&] { return desk.find("Position").isEmpty(); }));
    ASSERT_TRUE(WaitFor([&] { return !desk.find("Muralo32 Wallpaper Manager").isEmpty(); }));
    EXPECT_EQ(stored().OriginX, before.OriginX);
    EXPECT_EQ(stored().OriginY, before.OriginY);

    // The next wallpaper shows the image where it was put.
    desk.xdo({"windowactivate", "--sync", desk.find("Muralo32 Wallpaper Manager")}, 3000);
    // ctrl+m makes the program paint the next wallpaper onto the root pixmap.
    desk.xdo({"key", "ctrl+m"});
    const int ox = before.OriginX, oy = before.OriginY;
    QImage root;
    ASSERT_TRUE(WaitFor([&] {
        root = x.rootPicture();
        // The image's pixel (5, 5) must appear at the stored origin plus (5, 5) in screen pixels.
        return !root.isNull() && root.pixel(ox + 5, oy + 5) == picture.pixel(5, 5);
    })) << "the wallpaper is not where the image was put";
    // Pixel (0, 0) is taken as the desktop colour; the points checked are the image's corners and
    // interior, and the pixels just past its left, right and top edges.
    const QRgb desktopColour = root.pixel(0, 0);
    for (const QPoint at : {QPoint(ox, oy), QPoint(ox + 199, oy + 99), QPoint(ox + 120, oy + 30),
                            QPoint(ox - 1, oy), QPoint(ox + 200, oy + 99), QPoint(ox, oy - 1)})
        EXPECT_EQ(root.pixel(at), test::ExpectedDesktopPixel(picture, false, ox, oy, screen,
                                                             desktopColour, at.x(), at.y()))
            << at.x() << "," << at.y();

    // openbox is stopped only if this test started it; otherwise wm was never run.
    if (wm.state() != QProcess::NotRunning) {
        wm.terminate();
        wm.waitForFinished(3000);
    }
}
