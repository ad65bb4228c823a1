// Today's formats against their reference decoders: a 5120x2880 photograph
// saved as WebP, AVIF, HEIC and JPEG XL by the formats' own encoders, one
// whole headless `muralo32 --change` (the "file" desktop, a 1920x1080
// screen, proportional resize; it writes an uncompressed bitmap) beside the
// reference decoder writing an uncompressed file of the whole picture
// (dwebp, avifdec, heif-convert, djxl, each with its own defaults). The two
// sides alternate, A B A B, so that a busy machine slows both alike; each
// process's wall time and peak resident memory (/usr/bin/time) are kept,
// and medians with the lowest and highest runs are reported, with the
// ratios of the medians. MURALO_BENCH_RUNS sets the runs per side (9);
// MURALO_BENCH_PHOTO names a photograph to use instead of the generated
// picture; MURALO_BENCH_FORMATS (say "heic,jxl") picks formats.

#include "app/Program.h"
#include "queue/Queue.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The POSIX headers do not declare environ, so it is declared here to copy this process's
// environment into each child.
extern char** environ;

namespace {

using muralo::ImageEntry;
using muralo::Program;
using muralo::Queue;

// status stays -1 when the spawn fails or the child does not exit normally; after a failed spawn
// seconds and peakKb also stay 0.
struct RunResult {
    int status = -1;
    double seconds = 0;
    long peakKb = 0;
};

// One whole process under /usr/bin/time, its output thrown away.
RunResult Run(const std::vector<std::string>& command, const std::vector<std::string>& extraEnv,
              const std::string& memFile) {
    // Every command runs under /usr/bin/time, which writes the child's peak resident set in
    // kilobytes (%M) to memFile; the measured wall time therefore includes time's own start-up.
    std::vector<std::string> args{"/usr/bin/time", "-f", "%M", "-o", memFile};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    // extraEnv entries are appended after this process's whole environment rather than replacing
    // variables of the same name.
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> env, argv;
    for (auto& s : envStore)
        env.push_back(s.data());
    env.push_back(nullptr);
    for (auto& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    RunResult r;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    // The file actions are needed only during the spawn, so they are destroyed before the spawn's
    // result is checked.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile f(QString::fromStdString(memFile));
    // A missing or unreadable memory file leaves peakKb at 0.
    if (f.open(QIODevice::ReadOnly)) r.peakKb = f.readAll().trimmed().toLong();
    return r;
}

// Directory of the running executable, read from /proc/self/exe; readlink does not add a
// terminating zero, hence the byte kept spare and buf[n] = 0. It returns "." when the link cannot
// be read.
std::string Here() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    const std::string s(buf);
    return s.substr(0, s.rfind('/'));
}

// The texture of a photograph: smooth colour fields, edges and a little
// grain, so that coders work as they would.
QImage PhotoLike(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // The fixed seed gives every run and every format the same pixels.
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // band takes 0 to 3 over a grid of 97x61 cells, grain 0 to 23, and & 255 wraps each
            // channel; at x=0, y=0 band is 0, so red and green equal the grain and blue is 0.
            const int band = ((x / 97) ^ (y / 61)) & 3;
            const int grain = int(rng.bounded(24u));
            line[x] = qRgb((x * 255 / w + band * 40 + grain) & 255, (y * 255 / h + grain) & 255,
                           ((x + y) * 255 / (w + h) + band * 20) & 255);
        }
    }
    return img;
}

// A queue file at path holding only image, with resize method and target 0 and a 1920x1080 screen
// in the Program.
QString MakeQueue(const QString& folder, const QString& path, const QString& image) {
    Program p;
    p.ProgramFolder = folder;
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
    // The record goes into the slot TakeFreeRecord hands out, and the header is saved only after
    // the record is written.
    const int slot = q.TakeFreeRecord(q.Header, 1, path);
    q.WriteEntry(path, slot);
    q.SaveHeader();
    return path;
}

struct Spread {
    double median, low, high;
};

// Sorts its own copy of the values; at least one value is needed, since front and back are read
// unchecked. For {3, 1, 5, 2}: sorted 1 2 3 5, median (2 + 3) / 2 = 2.5, low 1, high 5.
Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

struct Format {
    const char* name;
    const char* file;
    std::vector<std::string> encode; // IN and OUT stand for the files
    std::vector<std::string> decode;
    // Name, within the temporary directory, of the file the reference decoder writes.
    const char* decoded;
};

// Only arguments exactly equal to IN or OUT are replaced; {"djxl", "IN", "OUT"} with a.jxl and
// r.ppm gives {"djxl", "a.jxl", "r.ppm"}.
std::vector<std::string> Fill(std::vector<std::string> c, const std::string& in,
                              const std::string& out) {
    for (auto& a : c)
        a = a == "IN" ? in : a == "OUT" ? out : a;
    return c;
}

} // namespace

int main() {
    const std::string muralo = Here() + "/../src/muralo32";
    // A missing build, like a missing tool below, prints a note and exits with 0; only a picture
    // that cannot be written returns 1.
    if (access(muralo.c_str(), X_OK) != 0) {
        std::printf("muralo32 not built beside the benchmarks\n");
        return 0;
    }
    const std::vector<Format> formats = {
        {"webp",
         "photo.webp",
         {"cwebp", "-quiet", "-q", "85", "IN", "-o", "OUT"},
         {"dwebp", "-quiet", "IN", "-ppm", "-o", "OUT"},
         "reference.ppm"},
        {"avif",
         "photo.avif",
         {"avifenc", "-s", "8", "-j", "2", "--min", "18", "--max", "28", "IN", "OUT"},
         {"avifdec", "IN", "OUT"},
         "reference.y4m"},
        {"heic",
         "photo.heic",
         {"heif-enc", "-q", "80", "IN", "-o", "OUT"},
         {"heif-convert", "IN", "OUT"},
         "reference.y4m"},
        {"jxl",
         "photo.jxl",
         {"cjxl", "IN", "OUT", "-d", "1", "-e", "7"},
         {"djxl", "IN", "OUT"},
         "reference.ppm"},
    };
    // Checks the encoder and decoder of every format, including formats that MURALO_BENCH_FORMATS
    // later leaves out.
    for (const Format& f : formats)
        for (const auto& tool : {f.encode[0], f.decode[0]})
            if (QStandardPaths::findExecutable(QString::fromStdString(tool)).isEmpty()) {
                std::printf("%s is not installed\n", tool.c_str());
                return 0;
            }
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so "abc" or
    // "0" falls back to 9 and "3" gives 3; std::max keeps at least one run.
    const int runs = std::max(1, qEnvironmentVariableIntValue("MURALO_BENCH_RUNS") > 0
                                     ? qEnvironmentVariableIntValue("MURALO_BENCH_RUNS")
                                     : 9);
    QTemporaryDir dir;
    if (qEnvironmentVariableIsSet("MURALO_BENCH_KEEP")) dir.setAutoRemove(false);
    const QString d = dir.path();
    for (const char* sub : {"config", "data", "run", "tmp"})
        QDir().mkpath(d + "/" + sub);
    // The runtime directory is made owner-only, as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(d + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No DISPLAY is set: muralo32 runs headless on Qt's offscreen platform, with its config, data
    // and temporary files kept inside the temporary directory.
    const std::vector<std::string> env = {
        "XDG_CONFIG_HOME=" + d.toStdString() + "/config",
        "XDG_DATA_HOME=" + d.toStdString() + "/data", "XDG_RUNTIME_DIR=" + d.toStdString() + "/run",
        "TMPDIR=" + d.toStdString() + "/tmp", "QT_QPA_PLATFORM=offscreen"};
    const std::string mem = (d + "/peak.txt").toStdString();

    QString photo = qEnvironmentVariable("MURALO_BENCH_PHOTO");
    if (photo.isEmpty()) {
        photo = d + "/photo.png";
        if (!PhotoLike(5120, 2880).save(photo, "PNG")) {
            std::printf("cannot write %s\n", qPrintable(photo));
            return 1;
        }
    }
    // The column widths match the per-format lines printed below.
    std::printf("%-5s %-13s %28s %30s\n", "", "", "wall s: median (low-high)",
                "peak MB: median (low-high)");
    const QStringList only =
        qEnvironmentVariable("MURALO_BENCH_FORMATS").split(u',', Qt::SkipEmptyParts);
    for (const Format& f : formats) {
        // An empty MURALO_BENCH_FORMATS runs every format; otherwise each name must match exactly.
        if (!only.isEmpty() && !only.contains(QLatin1String(f.name))) continue;
        const std::string file = (d + "/" + f.file).toStdString();
        const std::string decoded = (d + "/" + f.decoded).toStdString();
        // Encoding also goes through Run, so it overwrites the memory file, but its time and peak
        // are not kept.
        if (Run(Fill(f.encode, photo.toStdString(), file), {}, mem).status != 0) {
            std::printf("%s: the encoder failed\n", f.name);
            continue;
        }
        const std::string queue =
            MakeQueue(d, d + "/" + f.name + ".qu2", QString::fromStdString(file)).toStdString();
        const std::vector<std::string> change{muralo, "--change", queue,      "--desktop",
                                              "file", "--screen", "1920x1080"};
        const std::vector<std::string> reference = Fill(f.decode, file, decoded);
        // One of each first: caches, and the queue record's facts.
        if (Run(change, env, mem).status != 0 || Run(reference, {}, mem).status != 0) {
            std::printf("%s: a first run failed\n", f.name);
            continue;
        }
        std::vector<double> ourTime, ourPeak, refTime, refPeak;
        // Each round runs muralo32 and then the reference decoder; a failure ends the rounds but
        // keeps those already completed, so fewer than runs rounds may be reported.
        for (int i = 0; i < runs; ++i) {
            const RunResult a = Run(change, env, mem);
            const RunResult b = Run(reference, {}, mem);
            if (a.status != 0 || b.status != 0) {
                std::printf("%s: run %d failed (%d, %d)\n", f.name, i, a.status, b.status);
                break;
            }
            ourTime.push_back(a.seconds), ourPeak.push_back(double(a.peakKb) / 1024);
            refTime.push_back(b.seconds), refPeak.push_back(double(b.peakKb) / 1024);
        }
        // Nothing is reported when the first round failed, which also keeps SpreadOf from seeing
        // an empty vector.
        if (ourTime.empty()) continue;
        const Spread t1 = SpreadOf(ourTime), m1 = SpreadOf(ourPeak);
        const Spread t2 = SpreadOf(refTime), m2 = SpreadOf(refPeak);
        std::printf("%-5s %-13s %10.3f (%.3f-%.3f) %14.1f (%.1f-%.1f)\n", f.name, "muralo32",
                    t1.median, t1.low, t1.high, m1.median, m1.low, m1.high);
        std::printf("%-5s %-13s %10.3f (%.3f-%.3f) %14.1f (%.1f-%.1f)\n", f.name,
                    f.decode[0].c_str(), t2.median, t2.low, t2.high, m2.median, m2.low, m2.high);
        // Each ratio divides a median by a median, muralo32 over the reference decoder, so above 1
        // means muralo32 is slower or larger; the count is the rounds actually completed.
        std::printf("%-5s %-13s %10.2fx %27.2fx   (%zu runs each)\n", f.name, "ratio",
                    t1.median / t2.median, m1.median / m2.median, ourTime.size());
        // Flushing after each format shows its lines as soon as they are done, even when stdout is
        // a pipe.
        std::fflush(stdout);
    }
    return 0;
}
