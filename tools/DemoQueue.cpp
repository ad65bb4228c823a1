// muralo32-demo FOLDER: paints a few pictures at wallpaper sizes into
// FOLDER and makes the queue Demo.qu2 of them through the program's own
// queue editing, so `make run` and the install checks have something real
// to show without touching anybody's pictures.
#include "app/PathHelpers.h"
#include "app/UserInterface.h"
#include "queue/QueueContext.h"
#include "queue/QueueEditing.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTextStream>
#include <cmath>
#include <vector>

namespace muralo {
namespace {

// A ridge line across the width by midpoint displacement: y for each x.
std::vector<double> Ridge(int width, double base, double roughness, QRandomGenerator& rng) {
    // n is the smallest power of two that is at least width, so 1920 gives 2048. Each pass sets
    // the midpoint of every segment of length step to its ends' mean plus a random offset within
    // ±spread, and then spread shrinks by 0.55. Both ends stay at base. The result is cut to width
    // + 1 points, one for each x from 0 to width.
    int n = 1;
    while (n < width)
        n *= 2;
    std::vector<double> y(size_t(n) + 1, base);
    double spread = roughness;
    for (int step = n; step > 1; step /= 2) {
        for (int i = 0; i < n; i += step) {
            const double mid = (y[size_t(i)] + y[size_t(i + step)]) / 2;
            y[size_t(i + step / 2)] = mid + (rng.generateDouble() * 2 - 1) * spread;
        }
        spread *= 0.55;
    }
    y.resize(size_t(width) + 1);
    return y;
}

// Traces a closed shape from the bottom-left corner along the ridge to the bottom at the last x.
// Filling it covers everything from the ridge down to height, because y grows downward.
QPainterPath Land(const std::vector<double>& ridge, int height) {
    QPainterPath path;
    path.moveTo(0, height);
    for (size_t x = 0; x < ridge.size(); ++x)
        path.lineTo(double(x), ridge[x]);
    path.lineTo(double(ridge.size() - 1), height);
    path.closeSubpath();
    return path;
}

// A lake among mountains at dusk, with film grain: a photo-sized JPEG.
QImage PaintDusk(int w, int h, quint32 seed) {
    // The seed fixes every random draw, so the same seed paints the same picture.
    QRandomGenerator rng(seed);
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The horizon sits at 62% of the height; for h = 1080 that is 66960 / 100 = 669.
    const int horizon = h * 62 / 100;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, QColor(24, 36, 92));
    sky.setColorAt(0.55, QColor(170, 92, 120));
    sky.setColorAt(1, QColor(255, 176, 92));
    p.fillRect(0, 0, w, horizon, sky);
    QRadialGradient sun(w * 0.68, horizon - h * 0.06, h * 0.35);
    sun.setColorAt(0, QColor(255, 236, 170, 255));
    sun.setColorAt(0.08, QColor(255, 220, 140, 230));
    sun.setColorAt(1, QColor(255, 180, 100, 0));
    p.fillRect(0, 0, w, horizon, sun);
    const QColor ranges[] = {QColor(92, 70, 110), QColor(62, 48, 84), QColor(30, 28, 52)};
    // Ranges are painted far to near, so nearer, darker ones cover the farther ones. Each nearer
    // range has a lower base and smaller roughness; for h = 1080, range 0 has its base at 669 -
    // 237.6 = 431.4 and a roughness of 172.8.
    for (int i = 0; i < 3; ++i) {
        const auto ridge = Ridge(w, horizon - h * (0.22 - i * 0.07), h * (0.16 - i * 0.03), rng);
        p.fillPath(Land(ridge, horizon), ranges[i]);
    }
    // The lake mirrors the sky, darker, with the sun's track on it.
    QLinearGradient lake(0, horizon, 0, h);
    lake.setColorAt(0, QColor(200, 130, 96));
    lake.setColorAt(1, QColor(20, 24, 56));
    p.fillRect(0, horizon, w, h - horizon, lake);
    // Every third row gets a 2-pixel strip centred under the sun's x of 0.68 w. The strip widens
    // towards the bottom while its alpha falls from 170 towards 0.
    for (int y = horizon + 2; y < h; y += 3) {
        const double t = double(y - horizon) / (h - horizon);
        const double half = w * (0.01 + 0.05 * t) * (0.6 + rng.generateDouble());
        p.fillRect(QRectF(w * 0.68 - half, y, 2 * half, 2),
                   QColor(255, 214, 150, int(170 * (1 - t))));
    }
    // All painting ends before the scan lines are edited directly.
    p.end();
    // Grain, as a camera's sensor leaves it.
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The offset lies in -6..6 and is added alike to red, green and blue, so the grain is
            // grey; qBound keeps each channel within 0..255.
            const int n = int(rng.bounded(13)) - 6;
            const QRgb c = row[x];
            row[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                          qBound(0, qBlue(c) + n, 255));
        }
    }
    return img;
}

// Green hills under a blue sky, in the flat colours of the program's icon.
QImage PaintHills(int w, int h) {
    // With a fixed seed, the clouds and hills come out the same on every run.
    QRandomGenerator rng(32);
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 0, w, h, QColor(0, 128, 255));
    p.setBrush(QColor(255, 255, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.78, h * 0.2), h * 0.08, h * 0.08);
    p.setBrush(QColor(255, 255, 255));
    for (int i = 0; i < 5; ++i) {
        const QPointF at(w * rng.generateDouble(), h * (0.08 + 0.2 * rng.generateDouble()));
        for (int k = 0; k < 4; ++k)
            p.drawEllipse(at + QPointF(k * h * 0.05, (k % 2) * h * 0.02), h * 0.05, h * 0.035);
    }
    // The farther, lighter hill is filled first and the nearer, darker one over it.
    p.fillPath(Land(Ridge(w, h * 0.55, h * 0.12, rng), h), QColor(0, 160, 0));
    p.fillPath(Land(Ridge(w, h * 0.75, h * 0.08, rng), h), QColor(0, 120, 0));
    return img;
}

// A small tile for a tiled wallpaper.
QImage PaintTile(int size) {
    QImage img(size, size, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, size, size, QColor(0, 128, 128));
    p.setPen(QPen(QColor(0, 96, 96), 2));
    p.drawRect(1, 1, size - 2, size - 2);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(192, 192, 192));
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), size / 4.0, size / 4.0);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(size / 2.0 - size / 16.0, size / 2.0 - size / 16.0), size / 12.0,
                  size / 12.0);
    return img;
}

// The person is not there: messages go to standard error.
class QuietUi : public UserInterface {
public:
    MsgAnswer MessageBox(const QString& text, MsgButtons, MsgIcon, const QString&) override {
        QTextStream(stderr) << text << '\n';
        return MsgAnswer::Cancel;
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

// Stops at the first failure with exit code 1, leaving whatever was already written in place.
int MakeDemo(const QString& folder) {
    QTextStream errors(stderr);
    if (!QDir().mkpath(folder)) {
        errors << "muralo32-demo: cannot create " << folder << '\n';
        return 1;
    }
    const QDir dir(folder);
    struct Picture {
        QString name;
        QImage image;
        const char* format;
        bool tiled;
    };
    // Mountains.bmp is converted to 24-bit RGB888 before being saved as BMP.
    const Picture pictures[] = {
        {"Lake at dusk.jpg", PaintDusk(1920, 1080, 1995), "JPG", false},
        {"Green hills.png", PaintHills(1600, 900), "PNG", false},
        {"Mountains.bmp", PaintDusk(1280, 1024, 7).convertToFormat(QImage::Format_RGB888), "BMP",
         false},
        {"Teal tile.bmp", PaintTile(96), "BMP", true},
    };

    Program p;
    p.ProgramFolder = dir.absolutePath();
    p.ScreenWidth = 1920;
    p.ScreenHeight = 1080;
    p.QueueName = dir.absoluteFilePath("Demo.qu2");
    // Any earlier Demo.qu2 is removed so that the queue is rebuilt from an empty, freshly saved
    // header.
    QFile::remove(p.QueueName);
    QuietUi ui;
    SettingsStore settings(dir.absoluteFilePath("demo-settings.ini"));
    RegistryStore registry(dir.absoluteFilePath("demo-registry.json"));
    Queue queue(p);
    QueueList list;
    QueueViewState view;
    QueueContext c{p, settings, registry, ui, queue, list, view, {}};
    queue.ResetHeader();
    queue.SaveHeader();
    for (const Picture& pic : pictures) {
        const QString path = dir.absoluteFilePath(pic.name);
        if (!pic.image.save(path, pic.format, 90)) {
            errors << "muralo32-demo: cannot write " << path << '\n';
            return 1;
        }
        // The tiling choice is set before each AddImage, so the tile is added as tiled and the
        // others as single.
        p.TilingChoice = pic.tiled ? Tiling::Tiled : Tiling::Single;
        if (AddImage(c, SplitPath(path)) != AddResult::Added) {
            errors << "muralo32-demo: " << path << " was not added to the queue\n";
            return 1;
        }
    }
    // Only the queue and the pictures are kept; the settings and registry files used while
    // building are deleted, and the queue's path is printed on standard output.
    QFile::remove(dir.absoluteFilePath("demo-settings.ini"));
    QFile::remove(dir.absoluteFilePath("demo-registry.json"));
    QTextStream(stdout) << p.QueueName << '\n';
    return 0;
}

} // namespace
} // namespace muralo

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // for the image format plugins
    if (argc != 2) {
        QTextStream(stderr) << "usage: muralo32-demo FOLDER\n";
        // 64 is the usage-error exit code from sysexits.
        return 64;
    }
    return muralo::MakeDemo(QString::fromLocal8Bit(argv[1]));
}
