// Wallpaper rendering and thumbnails against the plain decoders and
// vipsthumbnail, side by side in one run (quote ratios: machines are noisy).
//
// Images: Debian's plasma-workspace-wallpapers when installed (SafeLanding:
// baseline JPEG, Flow: progressive JPEG, Altai: PNG, all 5120 x 2880, and
// the largest picture of every wallpaper for the thumbnail folder);
// otherwise pictures of the same kinds and size are generated here.

#include "engine/ImageOps.h"
#include "engine/Wallpaper.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <sys/resource.h>

using namespace muralo;

namespace {

const QString kWallpapers = QStringLiteral("/usr/share/wallpapers");

QTemporaryDir& Scratch() {
    static QTemporaryDir dir;
    return dir;
}

QImage Synthetic(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb((x * 255) / w, (y * 255) / h, int((x * 13 + y * 7) ^ (x * y >> 9)) & 255);
    }
    return img;
}

QString Generated(const QString& name, const char* format, bool progressive) {
    const QString path = Scratch().filePath(name);
    if (!QFile::exists(path)) {
        QImageWriter w(path, format);
        w.setQuality(90);
        w.setProgressiveScanWrite(progressive);
        w.write(Synthetic(5120, 2880));
    }
    return path;
}

// The benchmark file of a kind: the packaged wallpaper, or a generated one.
QString Picture(const QString& wallpaper, const QString& ext, bool progressive) {
    const QString packaged = kWallpapers + "/" + wallpaper + "/contents/images/5120x2880." + ext;
    if (QFile::exists(packaged)) return packaged;
    return Generated(wallpaper + "." + ext, ext == "png" ? "png" : "jpeg", progressive);
}

// ---- decoders alone

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg-turbo, scaled by num/8, to RGB rows. Returns the output size.
QSize DecodeJpegAlone(const QByteArray& data, int num) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) {
        longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
    };
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = static_cast<unsigned>(num);
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const QSize size(int(cinfo.output_width), int(cinfo.output_height));
    std::vector<unsigned char> pixels(size_t(size.width()) * size.height() * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * size.width() * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.data());
    return size;
}

QSize DecodePngAlone(const QByteArray& data) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.constData(), size_t(data.size()))) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
    return QSize(int(image.width), int(image.height));
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- memory

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return 0;
}

// Peak memory of one piece of work, measured in a fresh copy of this
// program so nothing earlier inflates or hides it: how far the resident
// set grew above the size it had just before the work, MB.
double PeakGrowthMb(const QStringList& work) {
    QProcess child;
    child.start(QFile::symLinkTarget("/proc/self/exe"), QStringList{"--peak"} + work);
    if (!child.waitForFinished(120000)) return -1;
    bool ok = false;
    const double mb = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? mb : -1;
}

// ---- MakeWallpaper

struct NoDesktop : WallpaperApplier {
    void ApplyWallpaper(const QString&, const ImageEntry&, const QImage&, const MonitorFit&) override {}
};

struct Change {
    QTemporaryDir dir;
    Program p;
    Queue q{p};
    NoDesktop desktop;
    std::unique_ptr<Renderer> r;

    explicit Change(const QString& image) {
        p.ProgramFolder = p.TempFolder = dir.path();
        p.TempBitmapPath = dir.filePath("muralo32.bmp");
        p.QueueName = dir.filePath("bench.qu2");
        p.ScreenWidth = 1920;
        p.ScreenHeight = 1080;
        p.ScreenDepth = 24;
        p.CurrentPosition = 1;
        q.ResetHeader();
        q.Header.ImageCount = 1;
        q.Header.FreeCount = kMaxImages - 1;
        q.Header.Order[1] = 1;
        q.SaveHeader();
        q.CurrentEntry = ImageEntry{};
        q.CurrentEntry.Path = image;
        q.CurrentEntry.ResizeMethod = 0; // proportional to the screen
        q.WriteEntry(p.QueueName, 1);
        r = std::make_unique<Renderer>(p, q, ui);
    }
    // Forget the cached facts, as for an image never shown before.
    void forget() {
        q.ReadEntry(1);
        q.CurrentEntry.HasThumbnail = 0;
        q.CurrentEntry.FileDate = FileDateValue::NotExamined();
        q.WriteEntry(p.QueueName, 1);
    }
    bool run() { return MakeWallpaper(*r, desktop, 1); }

    struct QuietUi : UserInterface {
        MsgAnswer MessageBox(const QString& t, MsgButtons, MsgIcon, const QString&) override {
            std::fprintf(stderr, "message: %s\n", qPrintable(t));
            return MsgAnswer::Ok;
        }
        std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
            return std::nullopt;
        }
    } ui;
};

void MakeWallpaperBench(benchmark::State& state, const QString& image, bool fresh) {
    Change c(image);
    if (!c.run()) {
        state.SkipWithError("MakeWallpaper failed");
        return;
    }
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            c.forget();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(c.run());
    }
    state.counters["peak_MB"] = PeakGrowthMb({"wallpaper", image});
    const int w = c.r->WorkingBuffer.Xresolution();
    state.counters["bitmap_w"] = w;
}

void DecodeAloneBench(benchmark::State& state, const QString& image, int num) {
    const QByteArray data = ReadAll(image);
    QSize s;
    for (auto _ : state)
        s = image.endsWith(".png") ? DecodePngAlone(data) : DecodeJpegAlone(data, num);
    state.counters["out_w"] = s.width();
    state.counters["peak_MB"] = PeakGrowthMb({"decode", image, QString::number(num)});
    state.counters["decoded_MB"] = double(s.width()) * s.height() * 4 / (1024.0 * 1024.0);
}

// ---- colour reduction for palette screens

void ReduceColorsBench(benchmark::State& state, const QString& image, int colours) {
    Picbuf source;
    if (LoadImageFile(source, image, 0, ImageFormatOf(image.mid(image.lastIndexOf('.'))),
                      QSize(1920, 1080)) != 0) {
        state.SkipWithError("load failed");
        return;
    }
    Picbuf second;
    Program p;
    ResizeBuffer(p, source, second, 1920, 1080);
    for (auto _ : state) {
        state.PauseTiming();
        Picbuf b;
        b.SetImage(source.Image());
        state.ResumeTiming();
        if (b.ReduceColors(colours, true, true, false) != 0) state.SkipWithError("reduce failed");
    }
}

// ---- thumbnails over a folder of wallpapers

QStringList ThumbnailFolder() {
    static QStringList files;
    if (!files.isEmpty()) return files;
    const QStringList dirs = QDir(kWallpapers).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& d : dirs) {
        const QDir images(kWallpapers + "/" + d + "/contents/images");
        const auto list = images.entryInfoList({"*.jpg", "*.png"}, QDir::Files, QDir::Size);
        if (!list.isEmpty()) files << list.first().absoluteFilePath();
        if (files.size() == 30) break;
    }
    if (files.isEmpty()) {
        // No packaged wallpapers: a generated mix of the same kinds.
        for (int i = 0; i < 30; ++i) {
            const bool png = i % 5 < 2;
            files << Generated(QStringLiteral("mix%1.%2").arg(i).arg(png ? "png" : "jpg"),
                               png ? "png" : "jpeg", i % 5 == 4);
        }
    }
    return files;
}

void MakeThumbnailBench(benchmark::State& state) {
    const QStringList files = ThumbnailFolder();
    Program p;
    struct NoUi : UserInterface {
        MsgAnswer MessageBox(const QString&, MsgButtons, MsgIcon, const QString&) override {
            return MsgAnswer::Ok;
        }
        std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
            return std::nullopt;
        }
    } ui;
    Picbuf image, thumb;
    ImageEntry e;
    double pngMs = 0, jpegMs = 0;
    int pngs = 0, jpegs = 0;
    for (auto _ : state) {
        for (const QString& f : files) {
            QElapsedTimer clock;
            clock.start();
            e.Path = f;
            const int c = ImageFormatOf(f.mid(f.lastIndexOf('.')));
            if (LoadImageFile(image, f, 0, c, QSize(152, 114)) != 0 ||
                !MakeThumbnail(p, ui, e, thumb, image)) {
                state.SkipWithError("thumbnail failed");
                return;
            }
            thumb.Clear();
            const bool png = f.endsWith(".png");
            (png ? pngMs : jpegMs) += double(clock.nsecsElapsed()) / 1e6;
            ++(png ? pngs : jpegs);
        }
    }
    state.SetItemsProcessed(state.iterations() * files.size());
    state.counters["images"] = files.size();
    // Wall-clock milliseconds per picture of each kind.
    if (pngs) state.counters["png_ms"] = pngMs / pngs;
    if (jpegs) state.counters["jpeg_ms"] = jpegMs / jpegs;
}

void VipsThumbnailBench(benchmark::State& state) {
    const QStringList files = ThumbnailFolder();
    if (QStandardPaths::findExecutable("vipsthumbnail").isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (libvips-tools)");
        return;
    }
    QTemporaryDir out;
    QStringList args{"-s", "152x114", "-o", out.path() + "/%s.jpg"};
    args += files;
    double childCpuMs = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        QProcess vips;
        vips.start("vipsthumbnail", args);
        vips.waitForFinished(-1);
        if (vips.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
        getrusage(RUSAGE_CHILDREN, &after);
        auto ms = [](const rusage& u) {
            return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
                   (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
        };
        childCpuMs += ms(after) - ms(before);
    }
    state.SetItemsProcessed(state.iterations() * files.size());
    state.counters["images"] = files.size();
    // The child's processor time, which the benchmark's own clock misses.
    state.counters["child_cpu_ms_per_image"] =
        childCpuMs / double(state.iterations() * files.size());
}

} // namespace

// The child side of PeakGrowthMb: a new image's whole change, or the
// decoder alone, once.
int PeakMain(int argc, char** argv) {
    if (argc < 4) return 2;
    const QString mode = argv[2], file = QString::fromLocal8Bit(argv[3]);
    if (mode == "wallpaper") {
        Change c(file);
        c.forget();
        const long before = StatusKb("VmRSS:");
        c.run();
        std::printf("%.1f\n", double(StatusKb("VmHWM:") - before) / 1024.0);
    } else {
        const long before = StatusKb("VmRSS:");
        const QByteArray data = ReadAll(file);
        file.endsWith(".png") ? DecodePngAlone(data)
                              : DecodeJpegAlone(data, argc > 4 ? std::atoi(argv[4]) : 8);
        std::printf("%.1f\n", double(StatusKb("VmHWM:") - before) / 1024.0);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--peak") == 0) return PeakMain(argc, argv);
    // No application object: the change then decodes on this thread, so
    // the processor time of each benchmark holds all of its work.
    const QString baseline = Picture("SafeLanding", "jpg", false);
    const QString progressive = Picture("Flow", "jpg", true);
    const QString png = Picture("Altai", "png", false);
    std::fprintf(stderr, "pictures: %s %s %s\n", qPrintable(baseline), qPrintable(progressive),
                 qPrintable(png));

    const struct {
        const char* name;
        QString file;
    } kinds[] = {{"BaselineJpeg", baseline}, {"ProgressiveJpeg", progressive}, {"Png", png}};
    for (const auto& k : kinds) {
        const QString file = k.file;
        const bool isPng = file.endsWith(".png");
        benchmark::RegisterBenchmark(
            (std::string("MakeWallpaper/") + k.name).c_str(),
            [file](benchmark::State& s) { MakeWallpaperBench(s, file, false); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(
            (std::string("MakeWallpaperNewImage/") + k.name).c_str(),
            [file](benchmark::State& s) { MakeWallpaperBench(s, file, true); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // The decoder alone at the scale the change decodes at (1/2 for
        // 5120 x 2880 on 1920 x 1080), and at 3/8, straight to the screen.
        benchmark::RegisterBenchmark((std::string("DecodeAlone/") + k.name).c_str(),
                                     [file](benchmark::State& s) { DecodeAloneBench(s, file, 4); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        if (!isPng)
            benchmark::RegisterBenchmark(
                (std::string("DecodeAlone3of8/") + k.name).c_str(),
                [file](benchmark::State& s) { DecodeAloneBench(s, file, 3); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    benchmark::RegisterBenchmark("ReduceColors236/1920x1080", [baseline](benchmark::State& s) {
        ReduceColorsBench(s, baseline, 236);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReduceColors16/1920x1080", [baseline](benchmark::State& s) {
        ReduceColorsBench(s, baseline, 16);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MakeThumbnail/Folder", MakeThumbnailBench)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("VipsThumbnail/Folder", VipsThumbnailBench)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
