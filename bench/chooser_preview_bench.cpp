// How long the chooser's preview of a very large photo takes: decoded at
// preview size against a full decode of the same file, in turns.
#include "Alternation.h"
#include "ui/windows/PreviewDecode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace {

// A 50-megapixel JPEG (8160 x 6120), made once.
const QString& BigPhoto() {
    // The static directory keeps the file inside it alive until the program exits, and the lambda
    // below runs only on the first call, so every later call returns the same path without
    // painting or encoding again.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("big.jpg"));
        QImage img(8160, 6120, QImage::Format_RGB32);
        QPainter painter(&img);
        QLinearGradient g(0, 0, img.width(), img.height());
        g.setColorAt(0, Qt::darkBlue);
        g.setColorAt(0.5, Qt::yellow);
        g.setColorAt(1, Qt::darkGreen);
        painter.fillRect(img.rect(), g);
        // Four hundred 200x120 rectangles, placed by fixed multipliers modulo the picture's size
        // and each given a different hue, add hard edges to the smooth gradient so the JPEG coder
        // has detail to work on.
        for (int i = 0; i < 400; ++i)
            painter.fillRect((i * 7919) % img.width(), (i * 104729) % img.height(), 200, 120,
                             QColor::fromHsv((i * 37) % 360, 200, 220));
        painter.end();
        img.save(p, "JPG", 90);
        return p;
    }();
    return path;
}

// Wall time of one call to work, in milliseconds, from the nanosecond clock; it is never negative,
// so Alternate never counts a run as failed.
double MsOf(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The preview's decode and the full decode in turns.
void BM_PreviewAgainstFullDecode50MP(benchmark::State& state) {
    const QString& path = BigPhoto();
    bool ok = true;
    // Alternate runs the sides in this order every round, so t[0] below is always the preview and
    // t[1] the full decode.
    const std::vector<muralo::bench::Side> sides{
        {"preview",
         [&] {
             return MsOf([&] {
                 muralo::Picbuf buffer;
                 // A failed preview load still returns a time, so the rounds go on; ok is only
                 // read after the loop.
                 if (muralo::LoadPreview(buffer, path, muralo::FormatJpg, 88) != 0) ok = false;
                 const QImage shown = muralo::PreviewPicture(buffer, QSize(88, 66));
                 benchmark::DoNotOptimize(shown.constBits());
             });
         }},
        {"full", [&] {
             return MsOf([&] {
                 QImageReader r(path);
                 // Zero lifts the reader's allocation limit, so the whole picture is decoded
                 // however large it is.
                 r.setAllocationLimit(0);
                 const QImage img = r.read();
                 benchmark::DoNotOptimize(img.constBits());
             });
         }}};
    std::vector<muralo::bench::Samples> t;
    for (auto _ : state) {
        t = muralo::bench::Alternate(sides, 5);
        // The manual iteration time is the preview's median, so the framework's own time column
        // shows the preview side.
        state.SetIterationTime(t[0].Median() / 1000);
    }
    if (!ok) state.SkipWithError("decode failed");
    muralo::bench::Report(state, "preview", t[0]);
    muralo::bench::Report(state, "full", t[1]);
    // x_full is the median over the five rounds of preview time divided by full-decode time; below
    // 1 means the preview is faster.
    muralo::bench::ReportRatio(state, "x_full", t[0], t[1]);
}
BENCHMARK(BM_PreviewAgainstFullDecode50MP)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
