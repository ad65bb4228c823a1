// How long the chooser's preview of a very large photo takes: decoded at
// preview size against a full decode of the same file.
#include "ui/windows/PreviewDecode.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A 50-megapixel JPEG (8160 x 6120), made once.
const QString& BigPhoto() {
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
        for (int i = 0; i < 400; ++i)
            painter.fillRect((i * 7919) % img.width(), (i * 104729) % img.height(), 200, 120,
                             QColor::fromHsv((i * 37) % 360, 200, 220));
        painter.end();
        img.save(p, "JPG", 90);
        return p;
    }();
    return path;
}

void BM_PreviewDecode50MP(benchmark::State& state) {
    const QString& path = BigPhoto();
    for (auto _ : state) {
        muralo::Picbuf buffer;
        if (muralo::LoadPreview(buffer, path, muralo::FormatJpg, 88) != 0)
            state.SkipWithError("decode failed");
        const QImage shown = muralo::PreviewPicture(buffer, QSize(88, 66));
        benchmark::DoNotOptimize(shown.constBits());
    }
}
BENCHMARK(BM_PreviewDecode50MP)->Unit(benchmark::kMillisecond);

void BM_FullDecode50MP(benchmark::State& state) {
    const QString& path = BigPhoto();
    for (auto _ : state) {
        QImageReader r(path);
        r.setAllocationLimit(0);
        const QImage img = r.read();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_FullDecode50MP)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
