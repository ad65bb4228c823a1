// Opening a full queue (6000 images, about 30 MB): OpenQueue with the list
// fill, against reading the same file once from the page cache, in turns.

#include "Alternation.h"
#include "BenchQueues.h"
#include "queue/ListOperations.h"
#include "queue/QueueFiles.h"
#include "queue/RawFile.h"
#include "ui/main/QueueListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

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

struct World {
    QTemporaryDir dir;
    Program p;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<RegistryStore> registry;
    SilentUi ui;
    std::unique_ptr<Queue> queue;
    QueueList list;
    QueueViewState view;
    std::unique_ptr<QueueContext> c;

    World() {
        p.ProgramFolder = dir.path();
        p.ScreenWidth = 1920;
        p.ScreenHeight = 1080;
        settings = std::make_unique<SettingsStore>(dir.filePath("Northfen.ini"));
        registry = std::make_unique<RegistryStore>(dir.filePath("registry.json"));
        queue = std::make_unique<Queue>(p);
        const QFontMetrics fm(QApplication::font());
        // Measured as the list view measures: exactly, with a per-character
        // estimate that lets the fill skip texts that cannot be the widest.
        view.TextWidth = [fm](const QString& t) { return fm.horizontalAdvance(t); };
        view.CharWidth = [fm](QChar ch) { return fm.horizontalAdvance(ch); };
        view.ListWidth = 540 * p.TwipsPerPixelX;
        c = std::make_unique<QueueContext>(
            QueueContext{p, *settings, *registry, ui, *queue, list, view, {}});
        Build();
    }

    // A full queue written record by record through the queue's accesses,
    // each image with a thumbnail and a date, so every slot is 5120 bytes.
    void Build() {
        p.QueueName = dir.filePath("big.qu2");
        muralo::bench::WriteBenchQueue(*queue, kMaxImages);
    }
};

World& TheWorld() {
    static World w;
    return w;
}

double MsOf(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

// OpenQueue with the list fill against the floor, one open and one read of
// the whole file into a buffer, in turns. Argument: the list's width in
// pixels; at 300 the full paths are wider than the list, so the column
// width has to be measured.
void BM_OpenQueueAndFill(benchmark::State& state) {
    World& w = TheWorld();
    w.view.ListWidth = int(state.range(0)) * w.p.TwipsPerPixelX;
    const qint64 size = QFileInfo(w.p.QueueName).size();
    QByteArray all(size, Qt::Uninitialized);
    bool ok = true;
    const std::vector<muralo::bench::Side> sides{{"open",
                                                  [&] {
                                                      return MsOf([&] {
                                                          w.list.Clear();
                                                          ok = OpenQueue(*w.c) && ok;
                                                      });
                                                  }},
                                                 {"read_once", [&] {
                                                      return MsOf([&] {
                                                          RawFile f;
                                                          f.OpenRead(w.p.QueueName);
                                                          benchmark::DoNotOptimize(
                                                              f.ReadAt(0, all.data(), size));
                                                          benchmark::ClobberMemory();
                                                      });
                                                  }}};
    std::vector<muralo::bench::Samples> t;
    for (auto _ : state) {
        t = muralo::bench::Alternate(sides, 15);
        state.SetIterationTime(t[0].Median() / 1000);
    }
    if (!ok) state.SkipWithError("open failed");
    muralo::bench::Report(state, "open", t[0]);
    muralo::bench::Report(state, "read_once", t[1]);
    muralo::bench::ReportRatio(state, "x_read_once", t[0], t[1]);
    state.counters["rows"] = w.list.Count();
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_OpenQueueAndFill)
    ->Arg(540)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_FillQueueList(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        FillQueueList(*w.c, 0);
        benchmark::DoNotOptimize(w.list.Count());
    }
}
BENCHMARK(BM_FillQueueList)->Unit(benchmark::kMillisecond);

// The fill without measuring texts, to show what the font measuring costs.
void BM_FillQueueListNoMeasure(benchmark::State& state) {
    World& w = TheWorld();
    auto measure = w.view.TextWidth;
    auto chars = w.view.CharWidth;
    w.view.TextWidth = [](const QString&) { return 0; };
    w.view.CharWidth = nullptr;
    for (auto _ : state) {
        FillQueueList(*w.c, 0);
        benchmark::DoNotOptimize(w.list.Count());
    }
    w.view.TextWidth = measure;
    w.view.CharWidth = chars;
}
BENCHMARK(BM_FillQueueListNoMeasure)->Unit(benchmark::kMillisecond);

// Scrolling the shown list of 6000 rows: one page down and a repaint of
// the list, as the person's scrolling does.
void BM_ScrollListView(benchmark::State& state) {
    World& w = TheWorld();
    QueueListView view(*w.c);
    view.resize(540, 300);
    view.show();
    w.list.Clear();
    OpenQueue(*w.c);
    QScrollBar* bar = view.verticalScrollBar();
    QPixmap canvas(view.viewport()->size());
    int value = 0;
    for (auto _ : state) {
        value = (value + bar->pageStep()) % (bar->maximum() + 1);
        bar->setValue(value);
        view.viewport()->render(&canvas);
    }
    state.counters["rows"] = w.list.Count();
}
BENCHMARK(BM_ScrollListView)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TheWorld();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
