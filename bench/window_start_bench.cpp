// The window program's start as a person sees it: from the exec of
// `muralo32 QUEUE` to the main window's first painting on the screen, with
// the queue list filled and the properties panel and the preview drawn, on
// a one-image queue and on a full queue (6000 images, about 30 MB), taken in
// turns on a 1920x1080 Xvfb of the benchmark's own (the X11 platform, no
// window manager, so the window shows though a queue with images starts
// minimised; no session bus). The program reports the moment its first
// painting reached the server (MURALO_REPORT_FIRST_PAINT, the monotonic
// clock); the benchmark reads the clock just before the exec, and the main
// thread's processor time to that moment beside it (the `_cpu` counters). Each run is a
// whole process in scratch user folders (one set a side), ended by its id
// once it reported.
// With MURALO_BENCH_KEEP set, the stage's files stay behind for a look.
// MURALO_BENCH_BASELINE names another muralo32 (an older build, say) to start
// on the same queues in the same turns, as "baseline_one" and "baseline_full".

#include "Alternation.h"
#include "BenchQueues.h"
#include "PrivateXvfb.h"
#include "app/Program.h"
#include "queue/Queue.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using muralo::FileDateValue;
using muralo::ImageEntry;
using muralo::Program;
using muralo::Queue;

double MonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::string Here() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string s(buf);
    return s.substr(0, s.rfind('/'));
}

// This process's environment with `extra` (KEY=VALUE) set over it and the
// names in `removed` taken out.
std::vector<std::string> Environment(const std::vector<std::string>& extra,
                                     const std::vector<std::string>& removed) {
    std::vector<std::string> out;
    const auto named = [](const std::string& kv, const std::string& key) {
        return kv.compare(0, key.size() + 1, key + "=") == 0;
    };
    for (char** e = environ; *e; ++e) {
        const std::string kv(*e);
        bool drop = false;
        for (const auto& x : extra)
            drop = drop || named(kv, x.substr(0, x.find('=')));
        for (const auto& r : removed)
            drop = drop || named(kv, r);
        if (!drop) out.push_back(kv);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

struct Stage {
    QTemporaryDir dir;
    std::string display;
    pid_t xvfb = 0;
    std::string muralo;
    std::string baseline;  // another build to compare with, if named
    std::string one, full; // the queues
    bool ready = false;
    std::string why;

    Stage() {
        if (qEnvironmentVariableIsSet("MURALO_BENCH_KEEP")) dir.setAutoRemove(false);
        muralo = Here() + "/../src/muralo32";
        if (access(muralo.c_str(), X_OK) != 0) {
            why = "muralo32 not built beside the benchmarks";
            return;
        }
        baseline = qEnvironmentVariable("MURALO_BENCH_BASELINE").toStdString();
        if (!baseline.empty() && access(baseline.c_str(), X_OK) != 0) {
            why = "MURALO_BENCH_BASELINE " + baseline + " is not a program";
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            why = "Xvfb is not installed";
            return;
        }
        if (!startXvfb()) return;
        const QString d = dir.path();
        for (const char* side : {"one", "full", "baseline_one", "baseline_full"}) {
            const QString home = d + "/" + side;
            for (const char* sub : {"config", "data", "run", "tmp"})
                QDir().mkpath(home + "/" + sub);
            QFile::setPermissions(home + "/run",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        one = makeQueue(d + "/one.qu2", 1).toStdString();
        full = makeQueue(d + "/full.qu2", muralo::kMaxImages).toStdString();
        ready = true;
    }
    ~Stage() { muralo::bench::StopPrivateXvfb(xvfb); }

    bool startXvfb() {
        if (muralo::bench::StartPrivateXvfb(191, 240, display, xvfb)) return true;
        why = "no free display for Xvfb";
        return false;
    }

    // A queue of `count` images, as bench/BenchQueues.h writes it.
    QString makeQueue(const QString& path, int count) {
        Program p;
        p.ProgramFolder = dir.path();
        p.ScreenWidth = 1920;
        p.ScreenHeight = 1080;
        p.QueueName = path;
        Queue q(p);
        muralo::bench::WriteBenchQueue(q, count);
        return path;
    }

    // Each side has user folders of its own, so every start opens the
    // queue its settings name, as a person's daily start does (opening
    // another queue rewrites the settings file first).
    std::vector<std::string> env(const std::string& side) const {
        const std::string d = dir.path().toStdString() + "/" + side;
        return Environment(
            {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + d + "/config",
             "XDG_DATA_HOME=" + d + "/data", "XDG_RUNTIME_DIR=" + d + "/run",
             "XDG_CACHE_HOME=" + d + "/tmp", "TMPDIR=" + d + "/tmp",
             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + d + "/no-bus", "MURALO_REPORT_FIRST_PAINT=1"},
            {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
             "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"});
    }
};

Stage& TheStage() {
    static Stage stage;
    return stage;
}

// The processor time a process's main thread has used so far, in
// milliseconds (from /proc: the time it ran, whatever else the machine ran
// meanwhile); negative when it cannot be read.
double MainThreadCpuMs(pid_t pid) {
    const std::string path =
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat";
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble() / 1e6;
}

// One start: milliseconds from just before the exec to the reported first
// painting; negative when the program ended, said nothing or took over 20 s.
// `cpuMs` gets the main thread's processor time up to the report: on a
// loaded machine the wall time mostly measures the others.
double StartToFirstPaint(const Stage& s, const std::string& side, const std::string& program,
                         const std::string& queue, double* cpuMs = nullptr) {
    std::vector<std::string> envStore = s.env(side);
    std::vector<char*> env;
    for (auto& e : envStore)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> args{program, queue};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    const double start = MonotonicSeconds();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    if (spawned != 0) {
        close(err[0]);
        return -1;
    }
    // Reads the program's standard error until the report's line.
    std::string text;
    double painted = -1;
    const double deadline = start + 20;
    while (painted < 0 && MonotonicSeconds() < deadline) {
        pollfd pfd{err[0], POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(err[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, size_t(n));
        const size_t at = text.find("first-paint ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            painted = std::stod(text.substr(at + 12));
    }
    if (cpuMs) *cpuMs = painted < 0 ? -1 : MainThreadCpuMs(pid);
    close(err[0]);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return painted < 0 ? -1 : (painted - start) * 1000;
}

// Rounds of the comparison: each queue is started this often, in turns.
constexpr int kRounds = 15;

void BM_FirstPaint(benchmark::State& state) {
    Stage& s = TheStage();
    if (!s.ready) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    std::map<std::string, muralo::bench::Samples> cpu;
    const auto makeSide = [&](const std::string& name, const std::string& program,
                              const std::string& queue) {
        return muralo::bench::Side{name, [&, name, program, queue] {
                                       double ms = 0;
                                       const double wall =
                                           StartToFirstPaint(s, name, program, queue, &ms);
                                       if (wall >= 0 && ms >= 0) cpu[name].values.push_back(ms);
                                       return wall;
                                   }};
    };
    std::vector<muralo::bench::Side> sides{makeSide("one", s.muralo, s.one),
                                           makeSide("full", s.muralo, s.full)};
    if (!s.baseline.empty()) {
        sides.push_back(makeSide("baseline_one", s.baseline, s.one));
        sides.push_back(makeSide("baseline_full", s.baseline, s.full));
    }
    // First starts make the program folder and fill the caches.
    for (const auto& side : sides)
        if (side.run() < 0) {
            state.SkipWithError((side.name + " reported no painting").c_str());
            return;
        }
    std::vector<muralo::bench::Samples> t;
    std::string failed;
    for (auto _ : state) {
        cpu.clear();
        t = muralo::bench::Alternate(sides, kRounds, &failed);
        if (t.empty()) {
            state.SkipWithError((failed + " reported no painting").c_str());
            return;
        }
        state.SetIterationTime(t[1].Median() / 1000);
    }
    for (size_t i = 0; i < sides.size(); ++i) {
        muralo::bench::Report(state, sides[i].name, t[i]);
        muralo::bench::Report(state, sides[i].name + "_cpu", cpu[sides[i].name]);
    }
    muralo::bench::ReportRatio(state, "full_x_one", t[1], t[0]);
    muralo::bench::ReportRatio(state, "full_x_one_cpu", cpu["full"], cpu["one"]);
    if (!s.baseline.empty()) {
        muralo::bench::ReportRatio(state, "baseline_full_x_one", t[3], t[2]);
        muralo::bench::ReportRatio(state, "one_x_baseline", t[0], t[2]);
        muralo::bench::ReportRatio(state, "full_x_baseline", t[1], t[3]);
        muralo::bench::ReportRatio(state, "baseline_full_x_one_cpu", cpu["baseline_full"],
                                   cpu["baseline_one"]);
        muralo::bench::ReportRatio(state, "one_x_baseline_cpu", cpu["one"], cpu["baseline_one"]);
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
