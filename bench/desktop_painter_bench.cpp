// How long painting the screen takes for a wallpaper change: the painting
// itself, the PNG handed to file-taking desktops, and the X root pixmap.
#include "platform/wallpaper/DesktopPainter.h"
#include "platform/wallpaper/WallpaperBackend.h"
#include "platform/wallpaper/X11Root.h"

#include <QBuffer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace muralo;

namespace {

// A test picture whose red and green repeat every 256 pixels and whose blue is x XOR y, built
// pixel by pixel outside every timed loop.
QImage bitmap(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
    return img;
}

void BM_PaintSingle(benchmark::State& state) {
    const QImage bmp = bitmap(1600, 1000);
    // Only the PaintDesktop call is timed; DoNotOptimize keeps its result from being thrown away.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            PaintDesktop(bmp, false, 0, 0, QSize(1920, 1080), QColor(0, 128, 128)));
}
BENCHMARK(BM_PaintSingle)->Unit(benchmark::kMillisecond);

void BM_PaintTiledSmall(benchmark::State& state) {
    const QImage bmp = bitmap(32, 32); // 60 x 34 tiles
    // Same screen size and colour as BM_PaintSingle; only the bitmap, the true flag and the 5 and
    // 7 arguments differ.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            PaintDesktop(bmp, true, 5, 7, QSize(1920, 1080), QColor(0, 128, 128)));
}
BENCHMARK(BM_PaintTiledSmall)->Unit(benchmark::kMillisecond);

void BM_WritePng(benchmark::State& state) {
    // The screen is painted once before the loop, so only the PNG encoding is timed.
    const QImage screen =
        PaintDesktop(bitmap(1600, 1000), false, 0, 0, QSize(1920, 1080), QColor(0, 128, 128));
    for (auto _ : state) {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        // The quality is the Arg registered below; -1 leaves the choice to Qt's default.
        screen.save(&buf, "PNG", static_cast<int>(state.range(0)));
        // Every iteration encodes the same picture at the same quality, so bytes is the same
        // encoded size each time.
        state.counters["bytes"] = static_cast<double>(buf.size());
    }
}
// The argument is the PNG quality: 100 stores, lower compresses harder.
BENCHMARK(BM_WritePng)->Arg(90)->Arg(70)->Arg(50)->Arg(-1)->Unit(benchmark::kMillisecond);

void BM_X11RootPixmap(benchmark::State& state) {
    const QString display = qEnvironmentVariable("DISPLAY");
    // Skips rather than fails when DISPLAY is unset or its server cannot be reached, so the other
    // benchmarks still run without X.
    if (display.isEmpty() || !XDisplayReachable(display)) {
        state.SkipWithError("no X display");
        return;
    }
    DesktopScene scene;
    scene.bitmap = bitmap(640, 480);
    scene.color = QColor(0, 128, 128);
    scene.screen = QSize(1024, 768);
    for (auto _ : state) {
        QString error;
        // Each iteration sets the root background again, for a 1024x768 screen from the 640x480
        // bitmap.
        if (!SetRootBackground(display, scene, &error)) state.SkipWithError("root not set");
    }
}
BENCHMARK(BM_X11RootPixmap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
