// Adding a thousand images to a queue at once: from the chooser's result
// and as a drop. Each iteration starts from a new, empty queue file.

#include "queue/QueueContext.h"
#include "queue/QueueEditing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace muralo;

namespace {

// Also the number of files made, named IMG_0000.jpg to IMG_0999.jpg.
constexpr int kImages = 1000;

// A person who is never asked anything during these runs.
class QuietUi : public UserInterface {
public:
    MsgAnswer MessageBox(const QString&, MsgButtons, MsgIcon, const QString&) override {
        return MsgAnswer::Ok;
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

// A program, stores, queue and list in a temporary folder with a thousand files, kept for all
// iterations of one benchmark.
struct Bench {
    QTemporaryDir dir;
    Program p;
    SettingsStore settings{dir.filePath("Northfen.ini")};
    RegistryStore registry{dir.filePath("registry.json")};
    QuietUi ui;
    Queue queue{p};
    QueueList list;
    QueueViewState view;
    // c is declared after everything it is given, so those members are constructed first.
    QueueContext c{p, settings, registry, ui, queue, list, view, {}};
    QStringList names;
    QString folder;

    Bench() {
        p.ProgramFolder = dir.path();
        p.ScreenWidth = 1920;
        p.ScreenHeight = 1080;
        folder = dir.filePath("photos") + "/";
        QDir().mkpath(folder);
        for (int i = 0; i < kImages; ++i) {
            // Zero-padded to four digits: 42 becomes IMG_0042.jpg.
            const QString n = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar(u'0'));
            QFile f(folder + n);
            f.open(QIODevice::WriteOnly);
            // Each file holds one byte.
            f.write("x");
            names << n;
        }
    }

    // Removes the queue file and resets the header and list, so every iteration adds to an empty
    // queue.
    void NewQueue() {
        p.QueueName = dir.filePath("photos.qu2");
        QFile::remove(p.QueueName);
        list.Clear();
        queue.ResetHeader();
        queue.SaveHeader();
    }
};

void BM_AddThousandFromChooser(benchmark::State& state) {
    Bench b;
    // The folder with the first name, then each further name after a tab.
    const QString result = b.folder + b.names.join(u'\t');
    for (auto _ : state) {
        state.PauseTiming();
        b.NewQueue();
        state.ResumeTiming();
        AddImageList(b.c, result);
        // Every one of the 1000 images must be in the header's count.
        if (b.queue.Header.ImageCount != kImages) state.SkipWithError("not every image was added");
    }
    state.counters["images"] = kImages;
}
BENCHMARK(BM_AddThousandFromChooser)->Unit(benchmark::kMillisecond);

void BM_DropThousand(benchmark::State& state) {
    Bench b;
    QStringList paths;
    for (const QString& n : b.names)
        paths << b.folder + n;
    for (auto _ : state) {
        state.PauseTiming();
        b.NewQueue();
        // The sorting state is set again for each drop, with timing paused.
        b.queue.Header.SortByName = -1;
        b.list.SetSorted(true);
        state.ResumeTiming();
        AddDroppedFiles(b.c, paths);
        if (b.queue.Header.ImageCount != kImages) state.SkipWithError("not every image was added");
    }
    state.counters["images"] = kImages;
}
BENCHMARK(BM_DropThousand)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
