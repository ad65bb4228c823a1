// What a user times: one `muralo32 --change` on a 1920x1080 X screen with the
// X root backend, for a one-image queue holding a 5120x2880 picture resized
// proportionally, side by side with the same change handed to a desktop as
// a file (`--desktop file`), `xwallpaper --maximize` and
// `feh --no-fehbg --bg-max` on the same file. Each run is a whole process,
// and the tools take turns, one run each per round: wall time per run
// (median, lowest, highest), the process's peak resident memory, the shared
// libraries a change loads on each road, and how close the root window's
// picture comes to a full-quality (Lanczos) resize (PSNR, dB).
// With MURALO_BENCH_KEEP set, the stage's files stay behind for a look.
// MURALO_BENCH_BASELINE names another muralo32 (an older build, say) to time
// in the same run as "muralo32-baseline".

#include "Alternation.h"
#include "PrivateXvfb.h"
#include "app/Program.h"
#include "queue/Queue.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using muralo::ImageEntry;
using muralo::Program;
using muralo::Queue;

struct RunResult {
    int status = -1;
    double seconds = 0;
    long peakKb = 0;
};

// Runs a program to its end with the given extra environment; its wall time
// and, when memFile is given, its own peak resident memory as /usr/bin/time
// measures it (a child spawned straight from this large process would
// inherit this process's high-water mark).
RunResult Run(std::vector<std::string> args, const std::vector<std::string>& extraEnv,
              const std::string& memFile = {}, bool quiet = true) {
    if (!memFile.empty()) args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", memFile});
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string kv(*e);
        bool replaced = false;
        for (const auto& x : extraEnv)
            if (kv.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        if (!replaced) envStore.push_back(kv);
    }
    for (const auto& x : extraEnv)
        envStore.push_back(x);
    std::vector<char*> env, argv;
    for (auto& s : envStore)
        env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> argStore = args;
    for (auto& s : argStore)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    RunResult r;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return r;
    }
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!memFile.empty()) {
        QFile f(QString::fromStdString(memFile));
        if (f.open(QIODevice::ReadOnly)) r.peakKb = f.readAll().trimmed().toLong();
    }
    return r;
}

std::string Here() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string s(buf);
    return s.substr(0, s.rfind('/'));
}

// A picture with the texture of a photograph: smooth colour fields, edges
// and a little grain, so that coders and scalers work as they would.
QImage PhotoLike(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int band = ((x / 97) ^ (y / 61)) & 3;
            const int grain = int(rng.bounded(24u));
            const int r = (x * 255 / w + band * 40 + grain) & 255;
            const int g = (y * 255 / h + grain) & 255;
            const int b = ((x + y) * 255 / (w + h) + band * 20) & 255;
            line[x] = qRgb(r, g, b);
        }
    }
    return img;
}

struct Stage {
    QTemporaryDir dir;
    std::string display;
    pid_t xvfb = 0;
    std::string muralo;
    std::string baseline;                      // another build to compare with, if named
    std::map<std::string, std::string> images; // format -> file
    std::map<std::string, std::string> queues; // format -> queue file
    std::map<std::string, std::string> references;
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
        for (const char* tool : {"Xvfb", "xwallpaper", "feh", "import", "compare", "convert"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                why = std::string(tool) + " is not installed";
                return;
            }
        }
        if (!startXvfb()) return;
        const QString d = dir.path();
        for (const char* sub : {"config", "data", "run", "tmp"})
            QDir().mkpath(d + "/" + sub);
        QFile::setPermissions(d + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QImage photo = PhotoLike(5120, 2880);
        struct Format {
            const char* name;
            const char* file;
            const char* type;
            bool progressive;
        };
        for (const Format f : {Format{"jpeg", "photo.jpg", "jpeg", false},
                               Format{"progressive", "photo-progressive.jpg", "jpeg", true},
                               Format{"png", "photo.png", "png", false}}) {
            const QString path = d + "/" + f.file;
            QImageWriter w(path, f.type);
            if (std::string(f.type) == "jpeg") w.setQuality(90);
            w.setProgressiveScanWrite(f.progressive);
            if (!w.write(photo)) {
                why = "cannot write " + path.toStdString();
                return;
            }
            images[f.name] = path.toStdString();
            queues[f.name] = makeQueue(d + "/" + f.name + ".qu2", path).toStdString();
            const std::string ref = (d + "/" + f.name + "-reference.png").toStdString();
            Run({"convert", images[f.name], "-filter", "Lanczos", "-resize", "1920x1080", ref}, {});
            references[f.name] = ref;
        }
        ready = true;
    }
    ~Stage() { muralo::bench::StopPrivateXvfb(xvfb); }

    bool startXvfb() {
        if (muralo::bench::StartPrivateXvfb(141, 190, display, xvfb)) return true;
        why = "no free display for Xvfb";
        return false;
    }

    // A one-image queue: proportional resize to the screen.
    QString makeQueue(const QString& path, const QString& image) {
        Program p;
        p.ProgramFolder = dir.path();
        p.ScreenWidth = 1920;
        p.ScreenHeight = 1080;
        p.QueueName = path;
        Queue q(p);
        q.ResetHeader();
        q.Header.DisplayOrder = 1;
        q.Header.ImageCount = 1;
        q.CurrentEntry = ImageEntry{};
        q.CurrentEntry.Path = image;
        q.CurrentEntry.ResizeMethod = 0;
        q.CurrentEntry.ResizeTarget = 0;
        q.CurrentEntry.FixedWidth = 1920;
        q.CurrentEntry.FixedHeight = 1080;
        const int slot = q.TakeFreeRecord(q.Header, 1, path);
        q.WriteEntry(path, slot);
        q.SaveHeader();
        return path;
    }

    std::vector<std::string> env() const {
        const std::string d = dir.path().toStdString();
        return {"DISPLAY=" + display,           "XDG_CONFIG_HOME=" + d + "/config",
                "XDG_DATA_HOME=" + d + "/data", "XDG_RUNTIME_DIR=" + d + "/run",
                "TMPDIR=" + d + "/tmp",         "QT_QPA_PLATFORM=offscreen"};
    }

    std::vector<std::string> command(const std::string& tool, const std::string& format) {
        if (tool == "muralo32") return {muralo, "--change", queues[format], "--desktop", "x11"};
        if (tool == "muralo32-file")
            return {muralo, "--change", queues[format], "--desktop", "file"};
        if (tool == "muralo32-baseline")
            return {baseline, "--change", queues[format], "--desktop", "x11"};
        if (tool == "xwallpaper") return {"xwallpaper", "--maximize", images[format]};
        return {"feh", "--no-fehbg", "--bg-max", images[format]};
    }

    // PSNR of the root window against the reference resize, in dB.
    double Quality(const std::string& format) {
        const std::string shot = (dir.path() + "/root.png").toStdString();
        Run({"import", "-display", display, "-window", "root", shot}, {});
        const std::string out = (dir.path() + "/psnr.txt").toStdString();
        const std::string cmd = "compare -metric PSNR '" + references[format] + "' '" + shot +
                                "' null: 2>'" + out + "'";
        if (std::system(cmd.c_str()) == -1) return 0;
        QFile f(QString::fromStdString(out));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return QString::fromLatin1(f.readAll()).trimmed().section(u' ', 0, 0).toDouble();
    }
};

// Rounds of the comparison: each tool runs this often, in turns.
constexpr int kRounds = 7;

Stage& TheStage() {
    static Stage stage;
    return stage;
}

// How many shared libraries one run loads, as the dynamic loader reports
// them; 0 when it cannot be told.
int LibraryCount(const Stage& s, const std::vector<std::string>& cmd) {
    const std::string log = (s.dir.path() + "/libs").toStdString();
    auto env = s.env();
    env.push_back("LD_DEBUG=libs");
    env.push_back("LD_DEBUG_OUTPUT=" + log);
    if (Run(cmd, env).status != 0) return 0;
    // The loader appends .<pid> to the file's name.
    QDir dir(s.dir.path());
    int count = 0;
    for (const QString& f : dir.entryList({"libs.*"}, QDir::Files)) {
        QFile in(dir.filePath(f));
        if (in.open(QIODevice::ReadOnly))
            for (const QByteArray& line : in.readAll().split('\n'))
                if (line.contains("calling init:")) ++count;
        in.remove();
    }
    return count;
}

// Every tool on one picture, in turns: a run of each per round.
void BM_Change(benchmark::State& state, const std::string& format) {
    Stage& s = TheStage();
    if (!s.ready) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    std::vector<std::string> tools{"muralo32", "muralo32-file", "xwallpaper", "feh"};
    if (!s.baseline.empty()) tools.insert(tools.begin() + 2, "muralo32-baseline");
    const auto env = s.env();
    // A first run of each fills caches (and, for us, the queue record's facts).
    for (const auto& tool : tools)
        if (Run(s.command(tool, format), env).status != 0) {
            state.SkipWithError((tool + " failed").c_str());
            return;
        }
    std::map<std::string, long> peak;
    const std::string mem = (s.dir.path() + "/peak.txt").toStdString();
    std::vector<muralo::bench::Side> sides;
    for (const auto& tool : tools)
        sides.push_back({tool, [&, tool] {
                             const RunResult r = Run(s.command(tool, format), env, mem);
                             if (r.status != 0) return -1.0;
                             peak[tool] = std::max(peak[tool], r.peakKb);
                             return r.seconds * 1000;
                         }});
    std::vector<muralo::bench::Samples> samples;
    std::string failed;
    for (auto _ : state) {
        samples = muralo::bench::Alternate(sides, kRounds, &failed);
        if (samples.empty()) {
            state.SkipWithError((failed + " failed").c_str());
            return;
        }
        state.SetIterationTime(samples[0].Median() / 1000);
    }
    for (size_t i = 0; i < tools.size(); ++i) {
        muralo::bench::Report(state, tools[i], samples[i]);
        state.counters[tools[i] + "_peak_MB"] = double(peak[tools[i]]) / 1024.0;
    }
    const auto at = [&](const std::string& tool) {
        return samples[size_t(std::find(tools.begin(), tools.end(), tool) - tools.begin())];
    };
    muralo::bench::ReportRatio(state, "x_xwallpaper", at("muralo32"), at("xwallpaper"));
    muralo::bench::ReportRatio(state, "file_x_root", at("muralo32-file"), at("muralo32"));
    if (!s.baseline.empty())
        muralo::bench::ReportRatio(state, "x_baseline", at("muralo32"), at("muralo32-baseline"));
    state.counters["libs_root"] = LibraryCount(s, s.command("muralo32", format));
    state.counters["libs_file"] = LibraryCount(s, s.command("muralo32-file", format));
    if (!s.baseline.empty()) {
        auto file = s.command("muralo32-baseline", format);
        state.counters["libs_baseline_root"] = LibraryCount(s, file);
        file.back() = "file";
        state.counters["libs_baseline_file"] = LibraryCount(s, file);
    }
    Run(s.command("muralo32", format), env);
    state.counters["psnr_dB"] = s.Quality(format);
}

void Register() {
    for (const char* format : {"jpeg", "progressive", "png"})
        benchmark::RegisterBenchmark(
            (std::string("Change/") + format).c_str(),
            [format = std::string(format)](benchmark::State& st) { BM_Change(st, format); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
}

} // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
