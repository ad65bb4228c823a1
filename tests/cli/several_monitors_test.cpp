// The command-line change on an X server cut into several monitors: the
// screen it plans for is the primary monitor, each monitor shows the
// picture fitted to its own size once, and what lies outside every monitor
// keeps the desktop colour.
#include "cli/ScratchUser.h"
#include "queue/QueueTestKit.h"
#include "support/OwnXServer.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace muralo::test {
namespace {

const QRgb kDesktop = qRgb(192, 192, 192); // the colour a new profile has
const QRgb kQuadrants[4] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220),
                            qRgb(240, 230, 20)};

// A 4:3 picture of four flat quarters, so a fitted copy can be checked
// pixel by pixel away from the seams whatever the resampler.
QImage Quarters(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    QPainter painter(&img);
    const int w = size.width() / 2, h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor(kQuadrants[0]));
    painter.fillRect(w, 0, size.width() - w, h, QColor(kQuadrants[1]));
    painter.fillRect(0, h, w, size.height() - h, QColor(kQuadrants[2]));
    painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(kQuadrants[3]));
    return img;
}

// Where a proportional fit of `image` lands on `monitor`, worked out here:
// the largest copy of the image's shape inside the monitor, centred.
QRect FitOn(QSize image, const QRect& monitor) {
    const double scale = std::min(double(monitor.width()) / image.width(),
                                  double(monitor.height()) / image.height());
    const int w = int(std::lround(image.width() * scale));
    const int h = int(std::lround(image.height() * scale));
    return QRect(monitor.x() + (monitor.width() - w) / 2, monitor.y() + (monitor.height() - h) / 2,
                 w, h);
}

QImage GrabRoot(const QString& display) {
    Display* dpy = XOpenDisplay(display.toLocal8Bit().constData());
    if (!dpy) return {};
    const int scr = DefaultScreen(dpy);
    const int w = DisplayWidth(dpy, scr), h = DisplayHeight(dpy, scr);
    XImage* img =
        XGetImage(dpy, RootWindow(dpy, scr), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const unsigned long px = XGetPixel(img, x, y);
            line[x] = qRgb(int((px >> 16) & 0xff), int((px >> 8) & 0xff), int(px & 0xff));
        }
    }
    XDestroyImage(img);
    XCloseDisplay(dpy);
    return out;
}

// What the root must show at a pixel: a quarter's colour inside a fitted
// copy, the desktop colour elsewhere; nullopt near a seam, where the
// resampler blends.
std::optional<QRgb> Expected(const std::vector<QRect>& fits, QPoint at) {
    for (const QRect& f : fits) {
        if (!f.contains(at)) continue;
        const int dx = at.x() - f.x(), dy = at.y() - f.y();
        const int midX = f.width() / 2, midY = f.height() / 2;
        if (std::abs(dx - midX) < 4 || std::abs(dy - midY) < 4) return std::nullopt;
        return kQuadrants[(dy >= midY ? 2 : 0) + (dx >= midX ? 1 : 0)];
    }
    return kDesktop;
}

struct Sandbox {
    TempFolder dir;
    QProcessEnvironment env = ScratchUserEnvironment(dir);
    explicit Sandbox(const QString& display) { env.insert("DISPLAY", display); }
    std::pair<int, QString> run(const QStringList& args) const {
        QProcess proc;
        proc.setProcessEnvironment(env);
        proc.start(QStringLiteral(MURALO_BINARY), args);
        if (!proc.waitForFinished(120000)) return {-1, QStringLiteral("did not finish")};
        return {proc.exitCode(), QString::fromLocal8Bit(proc.readAllStandardError())};
    }
    // The bitmap the change wrote, wherever the temporary folder is.
    QString bitmap() const {
        QDirIterator it(dir.path(), {QStringLiteral("muralo32.bmp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
};

TEST(SeveralMonitors, EachShowsThePictureFittedToItselfOnce) {
    const struct {
        const char* name;
        QSize screen;
        std::vector<std::pair<QString, QRect>> monitors;
        QSize primaryFit; // the bitmap the change writes
    } cases[] = {
        {"two 1920x1080 halves of 3840x1080",
         {3840, 1080},
         {{"L", {0, 0, 1920, 1080}}, {"R", {1920, 0, 1920, 1080}}},
         {1440, 1080}},
        {"1920x1080 beside a 1080x1920 portrait on 3000x1920",
         {3000, 1920},
         {{"L", {0, 0, 1920, 1080}}, {"P", {1920, 0, 1080, 1920}}},
         {1440, 1080}},
        {"the portrait one primary",
         {3000, 1920},
         {{"L", {0, 0, 1920, 1080}}, {"*P", {1920, 0, 1080, 1920}}},
         {1080, 810}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnXServer x(c.screen);
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        std::vector<QRect> fits;
        for (const auto& [name, area] : c.monitors) {
            ASSERT_TRUE(x.SetMonitor(name, area));
            fits.push_back(FitOn(QSize(2400, 1800), area));
        }

        Sandbox box(x.display());
        QueueKit kit;
        const QString picture = box.dir.file("quarters.png");
        ASSERT_TRUE(Quarters(QSize(2400, 1800)).save(picture));
        const QString queuePath = box.dir.file("fit.qu2");
        kit.MakeQueue(queuePath, {});
        const int slot = kit.AddImageRecord(picture);
        ASSERT_TRUE(kit.queue.ReadEntry(slot));
        kit.queue.CurrentEntry.ResizeMethod = 0; // proportional, to the screen
        kit.queue.CurrentEntry.ResizeTarget = 0;
        ASSERT_TRUE(kit.queue.WriteEntry(queuePath, slot));

        const auto [code, errors] = box.run({"--change", queuePath, "--desktop", "x11"});
        ASSERT_EQ(code, 0) << errors.toStdString();
        EXPECT_EQ(QImage(box.bitmap()).size(), c.primaryFit);

        const QImage root = GrabRoot(x.display());
        ASSERT_EQ(root.size(), c.screen);
        int wrong = 0;
        QString first;
        for (int y = 0; y < root.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(root.constScanLine(y));
            for (int xx = 0; xx < root.width(); ++xx) {
                const auto want = Expected(fits, QPoint(xx, y));
                if (!want || (line[xx] & 0xffffff) == (*want & 0xffffff)) continue;
                if (wrong++ == 0)
                    first = QStringLiteral("%1,%2 is %3, not %4")
                                .arg(xx)
                                .arg(y)
                                .arg(line[xx] & 0xffffff, 6, 16, QChar('0'))
                                .arg(*want & 0xffffff, 6, 16, QChar('0'));
            }
        }
        EXPECT_EQ(wrong, 0) << first.toStdString();
    }
}

} // namespace
} // namespace muralo::test
