// Wallpaper rendering and thumbnails against the plain decoders and
// vipsthumbnail, side by side in one run, the sides in turns (quote ratios:
// machines are noisy).
//
// Images: Debian's plasma-workspace-wallpapers when installed (SafeLanding:
// baseline JPEG, Flow: progressive JPEG, Altai: PNG, all 5120 x 2880, and
// the largest picture of every wallpaper for the thumbnail folder, and the
// ten made at 5120 x 2880);
// otherwise pictures of the same kinds and size are generated here.

#include "Alternation.h"
#include "engine/ImageOps.h"
#include "engine/Wallpaper.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

// One temporary folder for the whole run, made on the first call through a function-local static,
// so every benchmark reuses the pictures generated into it; QTemporaryDir removes it when the
// program exits.
QTemporaryDir& Scratch() {
    static QTemporaryDir dir;
    return dir;
}

// A fixed pattern with no randomness: red grows across the picture, green down it, and blue mixes
// xor and product terms so the encoder gets fine detail rather than smooth ramps only. At x = 2560
// of w = 5120, red is 2560 * 255 / 5120 = 127.
QImage Synthetic(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb((x * 255) / w, (y * 255) / h, int((x * 13 + y * 7) ^ (x * y >> 9)) & 255);
    }
    return img;
}

// Writes the picture only when no file of that name exists yet, so each name is encoded once per
// run and later calls just return its path; the progressive flag has effect only for JPEG.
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
    // For "Flow" and "jpg" this is /usr/share/wallpapers/Flow/contents/images/5120x2880.jpg.
    const QString packaged = kWallpapers + "/" + wallpaper + "/contents/images/5120x2880." + ext;
    if (QFile::exists(packaged)) return packaged;
    // The generated name is the wallpaper's name with its extension, for example Altai.png,
    // written as PNG for "png" and as JPEG otherwise.
    return Generated(wallpaper + "." + ext, ext == "png" ? "png" : "jpeg", progressive);
}

// ---- decoders alone

struct JpegError {
    // The manager must be the first member: libjpeg keeps a pointer to it, and error_exit casts
    // that pointer back to the whole JpegError to reach the jump buffer.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg-turbo, scaled by num/8, to RGB rows. Returns the output size.
QSize DecodeJpegAlone(const QByteArray& data, int num) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    // libjpeg's default error_exit ends the process; this one jumps back to the setjmp below
    // instead.
    err.mgr.error_exit = [](j_common_ptr c) {
        longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
    };
    // setjmp returns zero on the first pass and nonzero only after a decode error longjmps here;
    // that path frees the decoder and returns a default, invalid QSize.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    // The scale and colour space have to be set after the header is read and before decompression
    // starts.
    jpeg_read_header(&cinfo, TRUE);
    // The output is num/8 of the full size: 4 turns 5120 x 2880 into 2560 x 1440, 3 into 1920 x
    // 1080, and 8 keeps the full size.
    cinfo.scale_num = static_cast<unsigned>(num);
    cinfo.scale_denom = 8;
    // Four bytes per pixel, which is why the buffer and the row offsets multiply by 4.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    // output_width and output_height are known only once jpeg_start_decompress has run.
    const QSize size(int(cinfo.output_width), int(cinfo.output_height));
    std::vector<unsigned char> pixels(size_t(size.width()) * size.height() * 4);
    // One scanline per call, each written at its own row, width * 4 bytes into the buffer.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * size.width() * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Keeps the compiler from dropping the decoded pixels as unused.
    benchmark::DoNotOptimize(pixels.data());
    return size;
}

QSize DecodePngAlone(const QByteArray& data) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Data libpng cannot read gives an empty size, as a failed JPEG does.
    if (!png_image_begin_read_from_memory(&image, data.constData(), size_t(data.size()))) return {};
    image.format = PNG_FORMAT_BGRA;
    // PNG_IMAGE_SIZE depends on image.format, so the format must be set before the buffer is
    // sized.
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows; no background colour or colormap is supplied.
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
    return QSize(int(image.width), int(image.height));
}

// An unreadable file gives an empty array, which the decoders then reject.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- memory

long StatusKb(const char* key) {
    // Scans the Linux status file for the line starting with key (rfind at 0 is a prefix test) and
    // parses the number after it, in kB; stol skips the spaces and stops at " kB". A missing key
    // gives 0.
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
    // The child is this same executable, found through /proc/self/exe; main sees "--peak" and
    // hands the rest of the arguments to PeakMain.
    child.start(QFile::symLinkTarget("/proc/self/exe"), QStringList{"--peak"} + work);
    // A child still running after two minutes, or printing anything that is not a number, gives
    // -1.
    if (!child.waitForFinished(120000)) return -1;
    bool ok = false;
    const double mb = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? mb : -1;
}

// ---- MakeWallpaper

struct NoDesktop : WallpaperApplier {
    // Does nothing, so a run renders the picture without touching any desktop.
    void ApplyWallpaper(const QString&, const ImageEntry&, const QImage&,
                        const MonitorFit&) override {}
};

struct Change {
    QTemporaryDir dir;
    Program p;
    // p is declared before q, so it is constructed first and is ready when q takes it.
    Queue q{p};
    NoDesktop desktop;
    std::unique_ptr<Renderer> r;

    explicit Change(const QString& image) {
        // Every file the run writes, the bitmap and the queue included, goes into the temporary
        // folder.
        p.ProgramFolder = p.TempFolder = dir.path();
        p.TempBitmapPath = dir.filePath("muralo32.bmp");
        p.QueueName = dir.filePath("bench.qu2");
        p.ScreenWidth = 1920;
        p.ScreenHeight = 1080;
        p.ScreenDepth = 24;
        p.CurrentPosition = 1;
        q.ResetHeader();
        // One image in the queue; every other slot of kMaxImages is free, and position 1, the
        // current one, is given entry 1, written below.
        q.Header.ImageCount = 1;
        q.Header.FreeCount = kMaxImages - 1;
        q.Header.Order[1] = 1;
        q.SaveHeader();
        q.CurrentEntry = ImageEntry{};
        q.CurrentEntry.Path = image;
        q.CurrentEntry.ResizeMethod = 0; // proportional to the screen
        q.WriteEntry(p.QueueName, 1);
        // The renderer is built in the body, after every member, ui included, has been
        // constructed.
        r = std::make_unique<Renderer>(p, q, ui);
    }
    // Forget the cached facts, as for an image never shown before.
    void forget() {
        // Reads the entry back first, so fields that earlier runs wrote are kept and only the
        // cached facts are cleared.
        q.ReadEntry(1);
        q.CurrentEntry.HasThumbnail = 0;
        q.CurrentEntry.FileDate = FileDateValue::NotExamined();
        q.WriteEntry(p.QueueName, 1);
    }
    bool run() { return MakeWallpaper(*r, desktop, 1); }

    struct QuietUi : UserInterface {
        // A message is printed rather than shown and answered Ok, so a failure appears in the
        // output without waiting for anyone.
        MsgAnswer MessageBox(const QString& t, MsgButtons, MsgIcon, const QString&) override {
            std::fprintf(stderr, "message: %s\n", qPrintable(t));
            return MsgAnswer::Ok;
        }
        std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
            return std::nullopt;
        }
    } ui;
};

double MsOf(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

// A change of a picture whose facts are known, one of a picture never
// shown before, and the plain decoder at the scale the change decodes at
// (1/2 for 5120 x 2880 on 1920 x 1080), in turns.
void MakeWallpaperBench(benchmark::State& state, const QString& image) {
    // One untimed change first, to check that it works; it also records the picture's facts, so
    // the "change" side below sees a picture already known.
    Change c(image);
    if (!c.run()) {
        state.SkipWithError("MakeWallpaper failed");
        return;
    }
    // Read once, outside every timing, so the decoder side times decoding only.
    const QByteArray data = ReadAll(image);
    const bool png = image.endsWith(".png");
    bool ok = true;
    // c.run() sits before && ok, so every sample runs the change even after one has failed.
    const std::vector<muralo::bench::Side> sides{
        {"change", [&] { return MsOf([&] { ok = c.run() && ok; }); }},
        {"new_image",
         [&] {
             // Clearing the facts happens outside MsOf, so only the change itself is timed.
             c.forget();
             return MsOf([&] { ok = c.run() && ok; });
         }},
        {"decoder", [&] {
             return MsOf([&] { (void)(png ? DecodePngAlone(data) : DecodeJpegAlone(data, 4)); });
         }}};
    std::vector<muralo::bench::Samples> t;
    // main sets one iteration, so this loop runs once; the manual time reported is the median of
    // the first side in seconds, hence the division of milliseconds by 1000.
    for (auto _ : state) {
        t = muralo::bench::Alternate(sides, 9);
        state.SetIterationTime(t[0].Median() / 1000);
    }
    // Checked after the loop, so a failure in any sample marks the whole benchmark.
    if (!ok) state.SkipWithError("MakeWallpaper failed");
    for (size_t i = 0; i < sides.size(); ++i)
        muralo::bench::Report(state, sides[i].name, t[i]);
    muralo::bench::ReportRatio(state, "new_x_decoder", t[1], t[2]);
    // Peak memory is measured in child processes after the timed part, so the timings are not
    // disturbed.
    state.counters["peak_MB"] = PeakGrowthMb({"wallpaper", image});
    state.counters["decoder_peak_MB"] = PeakGrowthMb({"decode", image, "4"});
    state.counters["bitmap_w"] = c.r->WorkingBuffer.Xresolution();
}

void DecodeAloneBench(benchmark::State& state, const QString& image, int num) {
    const QByteArray data = ReadAll(image);
    QSize s;
    for (auto _ : state)
        s = image.endsWith(".png") ? DecodePngAlone(data) : DecodeJpegAlone(data, num);
    state.counters["out_w"] = s.width();
    state.counters["peak_MB"] = PeakGrowthMb({"decode", image, QString::number(num)});
    // The size of the decoded pixels at four bytes each: 1920 x 1080 x 4 / 1048576 is about 7.9
    // MB.
    state.counters["decoded_MB"] = double(s.width()) * s.height() * 4 / (1024.0 * 1024.0);
}

// ---- colour reduction for palette screens

void ReduceColorsBench(benchmark::State& state, const QString& image, int colours) {
    Picbuf source;
    // The extension passed to ImageFormatOf includes its dot, as mid from lastIndexOf('.') returns
    // it.
    if (LoadImageFile(source, image, 0, ImageFormatOf(image.mid(image.lastIndexOf('.'))),
                      QSize(1920, 1080)) != 0) {
        state.SkipWithError("load failed");
        return;
    }
    Picbuf second;
    Program p;
    ResizeBuffer(p, source, second, 1920, 1080);
    for (auto _ : state) {
        // The copy is made with timing paused, so each iteration starts from the same loaded
        // picture and times the reduction only.
        state.PauseTiming();
        Picbuf b;
        b.SetImage(source.Image());
        state.ResumeTiming();
        if (b.ReduceColors(colours, true, true, false) != 0) state.SkipWithError("reduce failed");
    }
}

// ---- thumbnails over a folder of wallpapers

QStringList ThumbnailFolder() {
    // Built once per run and then returned from the static.
    static QStringList files;
    if (!files.isEmpty()) return files;
    const QStringList dirs = QDir(kWallpapers).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& d : dirs) {
        const QDir images(kWallpapers + "/" + d + "/contents/images");
        // Sorted by size, largest first, so first() is each wallpaper's largest picture.
        const auto list = images.entryInfoList({"*.jpg", "*.png"}, QDir::Files, QDir::Size);
        if (!list.isEmpty()) files << list.first().absoluteFilePath();
        // The folder holds at most 30 pictures.
        if (files.size() == 30) break;
    }
    if (files.isEmpty()) {
        // No packaged wallpapers: a generated mix of the same kinds.
        for (int i = 0; i < 30; ++i) {
            // i % 5 of 0 or 1 is PNG, 4 is progressive JPEG and 2 or 3 baseline JPEG: of 30
            // pictures, 12 PNG, 6 progressive and 12 baseline.
            const bool png = i % 5 < 2;
            files << Generated(QStringLiteral("mix%1.%2").arg(i).arg(png ? "png" : "jpg"),
                               png ? "png" : "jpeg", i % 5 == 4);
        }
    }
    return files;
}

// Thumbnails of the folder: ours, one picture after another on this
// thread, against one vipsthumbnail batch of the same files, in turns.
void ThumbnailsBench(benchmark::State& state, const QStringList& files) {
    // The vips side is added only when vipsthumbnail is found on the search path.
    const bool vips = !QStandardPaths::findExecutable("vipsthumbnail").isEmpty();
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
    // Totals over every pass of the muralo side, divided by the counts at the end into a mean per
    // picture.
    double pngMs = 0, jpegMs = 0;
    int pngs = 0, jpegs = 0;
    double childCpuMs = 0;
    QTemporaryDir out;
    // vipsthumbnail makes 152 x 114 thumbnails of all the files in one process, writing each as
    // its base name with .jpg into the temporary folder.
    QStringList args{"-s", "152x114", "-o", out.path() + "/%s.jpg"};
    args += files;
    std::vector<muralo::bench::Side> sides{
        {"muralo", [&] {
             double all = 0;
             for (const QString& f : files) {
                 QElapsedTimer clock;
                 clock.start();
                 e.Path = f;
                 const int c = ImageFormatOf(f.mid(f.lastIndexOf('.')));
                 // The first picture that fails to load or thumbnail ends the pass with -1.
                 if (LoadImageFile(image, f, 0, c, QSize(152, 114)) != 0 ||
                     !MakeThumbnail(p, ui, e, thumb, image))
                     return -1.0;
                 // Cleared, so the next picture starts from an empty thumbnail.
                 thumb.Clear();
                 const double ms = double(clock.nsecsElapsed()) / 1e6;
                 const bool png = f.endsWith(".png");
                 (png ? pngMs : jpegMs) += ms;
                 ++(png ? pngs : jpegs);
                 all += ms;
             }
             return all;
         }}};
    if (vips)
        sides.push_back({"vips", [&] {
                             rusage before{}, after{};
                             // RUSAGE_CHILDREN covers only children that have been waited for, so
                             // the difference around this run is the batch's processor time.
                             getrusage(RUSAGE_CHILDREN, &before);
                             QElapsedTimer clock;
                             clock.start();
                             QProcess run;
                             run.start("vipsthumbnail", args);
                             run.waitForFinished(-1);
                             const double ms = double(clock.nsecsElapsed()) / 1e6;
                             // A failed batch returns before its processor time is added.
                             if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
                                 return -1.0;
                             getrusage(RUSAGE_CHILDREN, &after);
                             auto cpu = [](const rusage& u) {
                                 // Seconds times 1000 plus microseconds over 1000, user and system
                                 // together.
                                 return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
                                        (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
                             };
                             childCpuMs += cpu(after) - cpu(before);
                             return ms;
                         }});
    std::vector<muralo::bench::Samples> t;
    std::string failed;
    for (auto _ : state) {
        t = muralo::bench::Alternate(sides, 5, &failed);
        // An empty result means a side failed; failed holds its name for the message.
        if (t.empty()) {
            state.SkipWithError((failed + " failed").c_str());
            return;
        }
        state.SetIterationTime(t[0].Median() / 1000);
    }
    state.counters["images"] = files.size();
    muralo::bench::Report(state, "muralo", t[0]);
    // Wall-clock milliseconds per picture of each kind.
    if (pngs) state.counters["png_ms"] = pngMs / pngs;
    if (jpegs) state.counters["jpeg_ms"] = jpegMs / jpegs;
    if (!vips) return; // vipsthumbnail is not installed (libvips-tools)
    muralo::bench::Report(state, "vips", t[1]);
    muralo::bench::ReportRatio(state, "x_vips", t[0], t[1]);
    // The child's processor time, which the wall clock of a batch hides.
    state.counters["vips_cpu_ms_per_image"] =
        childCpuMs / double(t[1].values.size() * files.size());
}

} // namespace

// The child side of PeakGrowthMb: a new image's whole change, or the
// decoder alone, once.
int PeakMain(int argc, char** argv) {
    // Expected arguments: program, "--peak", mode, file, and for "decode" an optional scale
    // numerator; with fewer the child exits with 2.
    if (argc < 4) return 2;
    const QString mode = argv[2], file = QString::fromLocal8Bit(argv[3]);
    if (mode == "wallpaper") {
        // The queue is set up and forgotten before the baseline is read, so only the change
        // counts.
        Change c(file);
        c.forget();
        const long before = StatusKb("VmRSS:");
        c.run();
        // VmHWM is the process's peak resident set; minus the resident set before the work, in kB,
        // over 1024 gives MB.
        std::printf("%.1f\n", double(StatusKb("VmHWM:") - before) / 1024.0);
    } else {
        const long before = StatusKb("VmRSS:");
        // The file is read after the baseline, so its bytes count toward the decoder's peak.
        const QByteArray data = ReadAll(file);
        file.endsWith(".png") ? DecodePngAlone(data)
                              : DecodeJpegAlone(data, argc > 4 ? std::atoi(argv[4]) : 8);
        std::printf("%.1f\n", double(StatusKb("VmHWM:") - before) / 1024.0);
    }
    return 0;
}

int main(int argc, char** argv) {
    // The child mode is checked first, so a child registers and runs no benchmarks.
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
        // Only JPEG gets a decode-alone benchmark, since the scale applies only to JPEG.
        const bool isPng = file.endsWith(".png");
        benchmark::RegisterBenchmark((std::string("MakeWallpaper/") + k.name).c_str(),
                                     [file](benchmark::State& s) { MakeWallpaperBench(s, file); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        // The decoder alone at 3/8, straight to the screen's size.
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
    // The folder is gathered once, before registration, and captured by value.
    const QStringList folder = ThumbnailFolder();
    benchmark::RegisterBenchmark("Thumbnails/Folder",
                                 [folder](benchmark::State& s) { ThumbnailsBench(s, folder); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    // The packaged wallpapers made at 5120 x 2880, the largest there are.
    QStringList largest;
    // Wallpapers in name order, JPEG before PNG within each, and only those with a 5120 x 2880
    // picture.
    for (const QFileInfo& f :
         QDir(kWallpapers).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const char* ext : {"jpg", "png"}) {
            const QString image = f.filePath() + "/contents/images/5120x2880." + ext;
            if (QFile::exists(image)) largest << image;
        }
    if (!largest.isEmpty())
        benchmark::RegisterBenchmark(
            "Thumbnails/Wallpapers5120x2880",
            [largest](benchmark::State& s) { ThumbnailsBench(s, largest); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);

    // Flags are parsed only after every benchmark is registered, so a filter can select among
    // them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
