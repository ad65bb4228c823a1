// The thumbnail window's loading, side by side in one run:
//  - the first opening of a page of 20 large photographs (5120 x 2880
//    JPEGs and PNGs) whose records have no thumbnails yet: every picture is
//    decoded, its 152 x 114 thumbnail made and written back, and the cell
//    shown; against vipsthumbnail making the same 20 thumbnails in one batch;
//  - the next opening, from the stored thumbnails, timed from Timer1's tick
//    to the last cell on the window;
//  - a 6000-image queue dragged from end to end: only the page the bar
//    stops on is built.
//
// Pictures: Debian's plasma-workspace-wallpapers (the ten 5120 x 2880 ones,
// each twice under another name) when installed, else generated ones.

#include "engine/ThumbnailGrid.h"
#include "queue/ListOperations.h"
#include "ui/windows/ThumbnailWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <vector>

using namespace muralo;

namespace {

class SilentUi : public UserInterface {
public:
    MsgAnswer MessageBox(const QString&, MsgButtons, MsgIcon, const QString&) override {
        return MsgAnswer::Ok;
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

// Processor time in milliseconds, of this process or of its finished children.
double CpuMs(int who) {
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

QTemporaryDir& Scratch() {
    static QTemporaryDir dir;
    return dir;
}

QImage PhotoLike(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb((x * 255) / w, (y * 255) / h, int((x * 13 + y * 7) ^ (x * y >> 9)) & 255);
    }
    return img;
}

// Twenty photographs, copied into the scratch folder under their own names.
const QStringList& Photographs() {
    static QStringList files;
    if (!files.isEmpty()) return files;
    QStringList sources;
    const QString root = QStringLiteral("/usr/share/wallpapers");
    for (const QString& d : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const char* ext : {"jpg", "png"}) {
            const QString f =
                QStringLiteral("%1/%2/contents/images/5120x2880.%3").arg(root, d, ext);
            if (QFile::exists(f)) sources << f;
        }
    if (sources.isEmpty()) {
        const QImage photo = PhotoLike(5120, 2880);
        for (const char* ext : {"jpg", "png"}) {
            const QString f = Scratch().filePath(QStringLiteral("generated.%1").arg(ext));
            QImageWriter w(f);
            w.setQuality(90);
            w.write(photo);
            sources << f;
        }
    }
    for (int i = 0; i < 20; ++i) {
        const QString& s = sources[i % sources.size()];
        const QString f = Scratch().filePath(
            QStringLiteral("photo%1%2").arg(i, 2, 10, QChar('0')).arg(s.mid(s.lastIndexOf('.'))));
        QFile::copy(s, f);
        files << f;
    }
    return files;
}

struct World {
    QTemporaryDir dir;
    Program p;
    SettingsStore settings{dir.filePath("Northfen.ini")};
    RegistryStore registry{dir.filePath("registry.json")};
    SilentUi ui;
    Queue queue{p};
    QueueList list;
    QueueViewState view;
    QueueContext c{p, settings, registry, ui, queue, list, view, {}};
    ThumbnailGrid grid{c, ThumbnailHooks{}};
    ThumbnailWindow window{p, grid, ThumbnailWindowServices{}};

    World() {
        p.ProgramFolder = dir.path();
        p.ScreenWidth = 1920;
        p.ScreenHeight = 1080;
        p.QueueName = dir.filePath("bench.qu2");
    }

    // Records for the paths, written straight into their slots.
    void Build(const QStringList& paths, int count) {
        queue.ResetHeader();
        for (int i = 1; i <= count; ++i) {
            queue.CurrentEntry = ImageEntry{};
            queue.CurrentEntry.Path = paths[(i - 1) % paths.size()];
            queue.Header.Order[size_t(i)] = uint16_t(i);
            queue.WriteEntry(p.QueueName, i);
        }
        queue.Header.ImageCount = int16_t(count);
        queue.Header.FreeCount = int16_t(kMaxImages - count);
        for (int k = 1; k <= kMaxImages - count; ++k)
            queue.Header.FreeList[size_t(k)] = uint16_t(kMaxImages + 1 - k);
        queue.SaveHeader();
        list.Clear();
        FillQueueList(c, 0);
    }

    // Opens the window and waits for its first page, from the timer's tick.
    double OpenMs() {
        window.OpenWindow();
        QElapsedTimer clock;
        clock.start();
        grid.TimerTick();
        grid.WaitForPictures();
        QCoreApplication::processEvents(); // the last cells painted
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        window.close();
        return ms;
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One batch of vipsthumbnail over the files: wall-clock and processor
// milliseconds; false when it cannot run.
bool RunVips(const QStringList& files, double& wallMs, double& cpuMs) {
    static QTemporaryDir out;
    QStringList args{"-s", "152x114", "-o", out.path() + "/%s.jpg"};
    args += files;
    QElapsedTimer clock;
    clock.start();
    const double before = CpuMs(RUSAGE_CHILDREN);
    QProcess vips;
    vips.start("vipsthumbnail", args);
    vips.waitForFinished(-1);
    wallMs = double(clock.nsecsElapsed()) / 1e6;
    cpuMs = CpuMs(RUSAGE_CHILDREN) - before;
    return vips.exitStatus() == QProcess::NormalExit && vips.exitCode() == 0;
}

// The first opening against vipsthumbnail, taken in turns within each
// iteration so both see the same machine; the ratios are medians of the
// iterations' ratios, each figure with its lowest and highest. Argument: pictures built at once.
void BM_FirstOpening20PhotographsAgainstVips(benchmark::State& state) {
    const QStringList& files = Photographs();
    const bool vips = !QStandardPaths::findExecutable("vipsthumbnail").isEmpty();
    World w;
    w.grid.SetWorkers(int(state.range(0)));
    std::vector<double> ours, oursCpu, theirs, theirsCpu, timeRatio, cpuRatio;
    for (auto _ : state) {
        state.PauseTiming();
        w.Build(files, 20); // no thumbnails stored
        double vWall = 0, vCpu = 0;
        if (vips && !RunVips(files, vWall, vCpu)) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
        state.ResumeTiming();
        const double before = CpuMs(RUSAGE_SELF);
        const double wall = w.OpenMs();
        const double cpu = CpuMs(RUSAGE_SELF) - before;
        if (w.grid.Cell(20).Picture.isNull()) state.SkipWithError("no picture");
        ours.push_back(wall / 20);
        oursCpu.push_back(cpu / 20);
        if (vips) {
            theirs.push_back(vWall / 20);
            theirsCpu.push_back(vCpu / 20);
            timeRatio.push_back(wall / vWall);
            cpuRatio.push_back(cpu / vCpu);
        }
    }
    state.counters["ms_per_image"] = Median(ours);
    state.counters["ms_per_image_min"] = *std::min_element(ours.begin(), ours.end());
    state.counters["ms_per_image_max"] = *std::max_element(ours.begin(), ours.end());
    state.counters["cpu_ms_per_image"] = Median(oursCpu);
    if (!vips) return; // vipsthumbnail is not installed (libvips-tools)
    state.counters["vips_ms_per_image"] = Median(theirs);
    state.counters["vips_cpu_ms_per_image"] = Median(theirsCpu);
    state.counters["vips_ms_per_image_min"] = *std::min_element(theirs.begin(), theirs.end());
    state.counters["vips_ms_per_image_max"] = *std::max_element(theirs.begin(), theirs.end());
    state.counters["x_vips_time"] = Median(timeRatio);
    state.counters["x_vips_time_min"] = *std::min_element(timeRatio.begin(), timeRatio.end());
    state.counters["x_vips_time_max"] = *std::max_element(timeRatio.begin(), timeRatio.end());
    state.counters["x_vips_cpu"] = Median(cpuRatio);
}
BENCHMARK(BM_FirstOpening20PhotographsAgainstVips)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_StoredPageFromTimerTick(benchmark::State& state) {
    World w;
    w.Build(Photographs(), 20);
    w.OpenMs(); // makes and stores the thumbnails
    double worst = 0;
    for (auto _ : state) {
        const double ms = w.OpenMs();
        worst = std::max(worst, ms);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_StoredPageFromTimerTick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The bar dragged over a full queue, a step every 10 ms (well inside the
// timer's 500 ms), then let go: one page is built.
void BM_Drag6000(benchmark::State& state) {
    World w;
    QImage small(400, 300, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    const QString path = w.dir.filePath("small.jpg");
    small.save(path);
    w.Build({path}, kMaxImages);
    int builtPerDrag = 0;
    for (auto _ : state) {
        w.window.OpenWindow();
        const int before = w.grid.PicturesBuilt();
        auto* bar = w.window.findChild<QScrollBar*>("Scroll1");
        for (int v = 0; v <= bar->maximum(); v += 10) {
            bar->setValue(v);
            QElapsedTimer step;
            step.start();
            while (step.elapsed() < 10)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        bar->setValue(bar->maximum());
        while (w.grid.Timer1().isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        w.grid.WaitForPictures();
        builtPerDrag = w.grid.PicturesBuilt() - before;
        w.window.close();
    }
    state.counters["pictures_built"] = builtPerDrag;
}
BENCHMARK(BM_Drag6000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
