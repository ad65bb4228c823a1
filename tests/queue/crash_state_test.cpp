// Every state a power loss can leave behind while the queue is written.
// Each operation runs once on real files while its writes, flushes and
// folder changes are recorded; then every state a crash could leave is
// built from the recording: at every point, with the writes since the
// file's last flush all landed, none landed, one dropped while later ones
// landed, or one cut at any 512-byte boundary; the folder's changes kept in
// order (as ext4 and XFS keep them) or lost until the folder was flushed.
// Each state is opened as the next start would open it, and must hold:
// the queue opens, every image before the operation is there (or the
// operation is complete), no record is a mix of two, nothing sound is
// called corrupted, and a damaged queue's bytes are never lost.

#include "QueueTestKit.h"

#include "app/PathHelpers.h"
#include "queue/QueueEditing.h"
#include "queue/QueueFiles.h"
#include "queue/QueueJournal.h"
#include "support/DiskFaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace muralo::test {
namespace {

constexpr qint64 kSector = 512;

struct Event {
    enum Kind { Write, Truncate, Flush, Create, Rename, Remove, FolderFlush } kind;
    quint64 ino = 0;
    qint64 offset = 0;
    QByteArray bytes; // Write
    QString name, to; // names, relative to the root
};

quint64 InodeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? quint64(st.st_ino) : 0;
}

// Records what reaches the file system below one folder.
class Recorder : public WriteFaults {
public:
    explicit Recorder(const QString& root) : root_(QDir(root).absolutePath()) {
        QDirIterator it(root_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            ::lstat(QFile::encodeName(path).constData(), &st);
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            names[relative(path)] = quint64(st.st_ino);
            data[quint64(st.st_ino)] = f.readAll();
        }
    }
    qint64 Admit(int, qint64, qint64 size, int&) override { return size; }
    bool Running() const override { return true; }
    void Written(int fd, qint64 offset, const char* bytes, qint64 size) override {
        events.push_back({Event::Write, InodeOf(fd), offset, QByteArray(bytes, int(size)), {}, {}});
    }
    void Truncated(int fd, qint64 size) override {
        events.push_back({Event::Truncate, InodeOf(fd), size, {}, {}, {}});
    }
    void Flushed(int fd) override { events.push_back({Event::Flush, InodeOf(fd), 0, {}, {}, {}}); }
    void FolderFlushed(const QString& folder) override {
        events.push_back({Event::FolderFlush, 0, 0, {}, relative(folder), {}});
    }
    void Opened(int fd, const QString& path, bool created) override {
        if (created) events.push_back({Event::Create, InodeOf(fd), 0, {}, relative(path), {}});
    }
    void Renamed(const QString& from, const QString& to) override {
        events.push_back({Event::Rename, 0, 0, {}, relative(from), relative(to)});
    }
    void Removed(const QString& path) override {
        events.push_back({Event::Remove, 0, 0, {}, relative(path), {}});
    }

    QString relative(const QString& path) const {
        return QDir(root_).relativeFilePath(QFileInfo(path).absoluteFilePath());
    }
    static QString folderOf(const QString& name) {
        const int slash = name.lastIndexOf(u'/');
        return slash < 0 ? QStringLiteral(".") : name.left(slash);
    }

    QString root_;
    std::map<QString, quint64> names; // before the operation
    std::map<quint64, QByteArray> data;
    std::vector<Event> events;
};

// One file's bytes after a write or a cut to a size.
void Apply(QByteArray& file, const Event& e, qint64 keep = -1) {
    if (e.kind == Event::Truncate) {
        file.resize(e.offset, '\0');
        return;
    }
    const qint64 size = keep < 0 ? e.bytes.size() : keep;
    if (file.size() < e.offset + size) file.resize(e.offset + size, '\0');
    std::memcpy(file.data() + e.offset, e.bytes.constData(), size_t(size));
}

using Disk = std::map<QString, QByteArray>; // relative name to bytes

// Every distinct state the recording can leave, each once.
std::vector<Disk> CrashStates(const Recorder& r) {
    std::vector<Disk> states;
    std::set<QByteArray> seen;
    const int n = int(r.events.size());
    for (int k = 0; k <= n; ++k) {
        // Writes up to each file's last flush are on the disk; later ones
        // are pending.
        std::map<quint64, int> lastFlush;
        for (int i = 0; i < k; ++i)
            if (r.events[size_t(i)].kind == Event::Flush) lastFlush[r.events[size_t(i)].ino] = i;
        std::vector<int> pending;
        for (int i = 0; i < k; ++i) {
            const Event& e = r.events[size_t(i)];
            if ((e.kind == Event::Write || e.kind == Event::Truncate) &&
                (!lastFlush.count(e.ino) || lastFlush[e.ino] < i))
                pending.push_back(i);
        }
        // A variant: how much of each pending write lands (-1 all, 0
        // nothing, else that many bytes, a whole number of sectors).
        std::vector<std::map<int, qint64>> variants;
        variants.push_back({});
        std::map<int, qint64> none;
        for (int i : pending)
            none[i] = 0;
        variants.push_back(none);
        for (int w : pending) {
            const Event& e = r.events[size_t(w)];
            // Dropped while the file's later writes land.
            variants.push_back({{w, 0}});
            // Cut after any sector, the file's later writes lost.
            for (qint64 cut = 0; cut < e.bytes.size();
                 cut = (e.offset + cut) / kSector * kSector + kSector - e.offset) {
                std::map<int, qint64> v{{w, cut}};
                for (int later : pending)
                    if (later > w && r.events[size_t(later)].ino == e.ino) v[later] = 0;
                variants.push_back(v);
            }
        }
        for (int rule = 0; rule < 2; ++rule) {
            // Names: in order, or only those a later folder flush kept.
            std::map<QString, quint64> names = r.names;
            for (int i = 0; i < k; ++i) {
                const Event& e = r.events[size_t(i)];
                if (e.kind != Event::Create && e.kind != Event::Rename && e.kind != Event::Remove)
                    continue;
                if (rule == 1) {
                    bool kept = false;
                    const QString folder =
                        Recorder::folderOf(e.kind == Event::Rename ? e.to : e.name);
                    for (int j = i + 1; j < k && !kept; ++j)
                        kept = r.events[size_t(j)].kind == Event::FolderFlush &&
                               r.events[size_t(j)].name == folder;
                    if (!kept) continue;
                }
                if (e.kind == Event::Create) names[e.name] = e.ino;
                if (e.kind == Event::Rename && names.count(e.name)) {
                    names[e.to] = names[e.name];
                    names.erase(e.name);
                }
                if (e.kind == Event::Remove) names.erase(e.name);
            }
            for (const auto& v : variants) {
                std::map<quint64, QByteArray> data = r.data;
                for (int i = 0; i < k; ++i) {
                    const Event& e = r.events[size_t(i)];
                    if (e.kind == Event::Create) data[e.ino].clear();
                    if (e.kind != Event::Write && e.kind != Event::Truncate) continue;
                    const auto it = v.find(i);
                    if (it == v.end())
                        Apply(data[e.ino], e);
                    else if (it->second > 0 && e.kind == Event::Write)
                        Apply(data[e.ino], e, it->second);
                }
                Disk disk;
                QCryptographicHash hash(QCryptographicHash::Sha1);
                for (const auto& [name, ino] : names) {
                    disk[name] = data[ino];
                    hash.addData(name.toUtf8() + '\0' + QByteArray::number(ino) + '\0');
                    hash.addData(QCryptographicHash::hash(data[ino], QCryptographicHash::Sha1));
                }
                if (seen.insert(hash.result()).second) states.push_back(std::move(disk));
            }
        }
    }
    return states;
}

quint64 Fnv(const char* d, qint64 size) {
    quint64 h = 0xcbf29ce484222325ULL;
    for (qint64 i = 0; i < size; ++i) {
        h ^= uchar(d[i]);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Writes a state under `root`. A journal names its queue by device and
// inode: one naming the queue's file of the recording is made to name the
// rebuilt one.
void Build(const Disk& disk, const QString& root, const std::map<QString, quint64>& inodes) {
    QDir(root).removeRecursively();
    for (const auto& [name, bytes] : disk) {
        const QString path = root + u'/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    for (const auto& [name, bytes] : disk) {
        if (!name.endsWith(QStringLiteral("-journal")) || bytes.size() < 44) continue;
        const QString queue = name.chopped(8);
        const auto it = inodes.find(queue);
        if (it == inodes.end() || qFromLittleEndian<quint64>(bytes.constData() + 16) != it->second)
            continue;
        struct stat st {};
        ::stat(QFile::encodeName(root + u'/' + queue).constData(), &st);
        QByteArray j = bytes;
        qToLittleEndian(quint64(st.st_dev), j.data() + 8);
        qToLittleEndian(quint64(st.st_ino), j.data() + 16);
        qToLittleEndian(Fnv(j.constData(), j.size() - 8), j.data() + j.size() - 8);
        QFile f(root + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(j);
    }
}

// The names of a state and the inodes of the recording they stand for.
std::map<QString, quint64> StateInodes(const Recorder& r, const Disk& disk) {
    std::map<QString, quint64> inodes;
    std::map<QString, quint64> names = r.names;
    for (const Event& e : r.events) {
        if (e.kind == Event::Create) names[e.name] = e.ino;
        if (e.kind == Event::Rename && names.count(e.name)) {
            names[e.to] = names[e.name];
            names.erase(e.name);
        }
    }
    for (const auto& [name, ino] : names)
        if (disk.count(name)) inodes[name] = ino;
    // Before a rename the name still held the file the recording started
    // with.
    for (const auto& [name, ino] : r.names)
        if (disk.count(name) && !inodes.count(name)) inodes[name] = ino;
    return inodes;
}

QString ImagePath(int i) {
    return QStringLiteral("/pictures/image%1.bmp").arg(i);
}

// A record's bytes as written: a record without a file date is shorter.
QByteArray RecordAt(const QByteArray& file, int slot) {
    const QByteArray slotBytes = file.mid(int(SlotOffset(slot)), kSlotBytes);
    ImageEntry lead;
    int size = 0;
    if (!ImageEntry::DecodeLead(slotBytes.constData(), slotBytes.size(), lead, size)) return {};
    return slotBytes.left(size);
}

struct Opened {
    bool corrupted = false;
    QByteArray header; // as the file held it before the open
    QStringList images;
    bool recordsWhole = true;
};

// Opens the queue at `path` (or, with none, the one the settings name,
// written when the state was made under `original`) as the next start
// would, and reads every record.
Opened Reopen(const QString& root, const QString& original, const QString& path,
              const std::set<QByteArray>& knownRecords) {
    QueueKit k;
    k.p.ProgramFolder = root;
    QString chosen = path;
    if (chosen.isEmpty()) {
        chosen = SettingsStore(root + QStringLiteral("/settings/Northfen.ini"))
                     .Read(k.p.SettingsSection, QStringLiteral("QueueName"), {});
        if (chosen.startsWith(original)) chosen = root + chosen.mid(original.size());
    }
    ChooseStartQueue(k.c, chosen);
    Opened o;
    o.header = QueueKit::ReadAll(k.p.QueueName).left(kHeaderBytes);
    EXPECT_TRUE(OpenQueue(k.c)) << k.p.QueueName.toStdString();
    for (const ShownMessage& m : k.ui.messages)
        if (m.text == kQueueCorrupted) o.corrupted = true;
    QFile f(k.p.QueueName);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    for (int pos = 1; pos <= k.queue.Header.ImageCount; ++pos) {
        const int slot = k.queue.RecordOf(pos);
        if (!knownRecords.count(RecordAt(bytes, slot))) o.recordsWhole = false;
        EXPECT_TRUE(k.queue.ReadEntry(slot));
        o.images << k.queue.CurrentEntry.Path;
    }
    return o;
}

// What the queue holds after a step of an operation: its images, and the
// header that names them.
struct Step {
    QStringList images;
    QByteArray header;
};

Step After(QueueKit& k, const QStringList& images) {
    return {images, k.queue.Header.Encode()};
}

struct Scenario {
    const char* name;
    int images; // in the queue before
    // Runs the operation; says which images the queue holds after it (and
    // after each step of one made of two), with the header each step left.
    std::function<std::vector<Step>(QueueKit&, QStringList)> run;
    // Where the next start finds the queue: the queue's path, or empty for
    // the one the settings name.
    bool bySettings = false;
    bool damaged = false;
    // Done and returned before the recording starts: the images then.
    std::function<QStringList(QueueKit&, QStringList)> prepare = {};
};

struct Counts {
    int states = 0;
    int faulty = 0;
};

Counts RunScenario(const Scenario& s) {
    QueueKit k;
    const QString queuePath = k.file("q.qu2");
    QStringList before;
    for (int i = 1; i <= s.images; ++i)
        before << ImagePath(i);
    k.MakeQueue(queuePath, before);
    FillQueueList(k.c, 0);
    k.settings.Write(k.p.SettingsSection, QStringLiteral("QueueName"), queuePath);
    std::set<QByteArray> records;
    const auto addRecords = [&](const QByteArray& file) {
        for (int pos = 1; pos <= k.queue.Header.ImageCount; ++pos)
            records.insert(RecordAt(file, k.queue.RecordOf(pos)));
    };
    QByteArray original;
    if (s.damaged) {
        original = QByteArray("QU2") + QByteArray(9000, '\x7f');
        QFile f(queuePath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(original);
    }
    if (s.prepare) before = s.prepare(k, before);
    addRecords(QueueKit::ReadAll(queuePath));

    const QByteArray headerBefore = QueueKit::ReadAll(queuePath).left(kHeaderBytes);
    Recorder recorder(k.dir.path());
    std::vector<Step> after;
    {
        Faults faults(&recorder);
        after = s.run(k, before);
    }
    for (const Event& e : recorder.events)
        if (e.kind == Event::Write && e.offset >= kHeaderBytes &&
            (e.offset - kHeaderBytes) % kSlotBytes == 0)
            records.insert(e.bytes);
    EXPECT_FALSE(recorder.events.empty());

    Counts counts;
    TempFolder rebuilt;
    const QString root = rebuilt.file("state");
    for (const Disk& disk : CrashStates(recorder)) {
        ++counts.states;
        Build(disk, root, StateInodes(recorder, disk));
        const QString path = s.bySettings ? QString() : root + QStringLiteral("/q.qu2");
        const Opened o = Reopen(root, k.dir.path(), path, records);
        bool ok = o.recordsWhole;
        if (s.damaged) {
            // The damaged bytes are in the queue's place or in its backup.
            ok = ok && ((disk.count("q.qu2") && disk.at("q.qu2") == original) ||
                        (disk.count("q.qu2.bak") && disk.at("q.qu2.bak") == original));
            ok = ok && o.images.isEmpty();
        } else {
            // A header a step wrote names that step's images; a header
            // that is none of them (half old, half new) names those of
            // one of the steps.
            std::vector<Step> steps{{before, headerBefore}};
            steps.insert(steps.end(), after.begin(), after.end());
            bool known = false, matches = false;
            for (const Step& step : steps) {
                if (step.header == o.header) {
                    known = true;
                    matches = matches || o.images == step.images;
                }
            }
            if (!known)
                for (const Step& step : steps)
                    matches = matches || o.images == step.images;
            ok = ok && !o.corrupted && matches;
        }
        if (!ok) {
            ++counts.faulty;
            ADD_FAILURE() << s.name << ": state " << counts.states << " opens with "
                          << o.images.join(", ").toStdString()
                          << (o.corrupted ? " (reported corrupted)" : "")
                          << (o.recordsWhole ? "" : " (a record mixed)");
        }
    }
    return counts;
}

ImageEntry Refreshed(const QString& path) {
    ImageEntry e;
    e.Path = path;
    e.FileDate = FileDateValue::FromDateTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    e.ImageWidth = 1920;
    e.ImageHeight = 1080;
    e.HasThumbnail = -1;
    e.Thumbnail = QByteArray(kThumbnailBytes, '\x5a');
    return e;
}

TEST(CrashStates, EveryStateOpensWhole) {
    const Scenario scenarios[] = {
        {"a change (the record refreshed, then the last shown)", 3,
         [](QueueKit& k, QStringList images) {
             const int slot = k.queue.RecordOf(2);
             k.queue.CurrentEntry = Refreshed(images[1]);
             EXPECT_TRUE(k.queue.WriteEntry(k.queue.Path(), slot));
             k.queue.Header.LastShown = 2;
             EXPECT_TRUE(k.queue.SaveHeader());
             return std::vector<Step>{After(k, images)};
         }},
        {"an add", 2,
         [](QueueKit& k, QStringList images) {
             const QString added = k.dir.write("added.bmp", "BM");
             EXPECT_EQ(AddImage(k.c, SplitPath(added)), AddResult::Added);
             return std::vector<Step>{After(k, images << added)};
         }},
        {"a batch add", 2,
         [](QueueKit& k, QStringList images) {
             QString chosen = k.dir.write("b1.bmp", "BM");
             images << chosen;
             for (const char* n : {"b2.bmp", "b3.bmp"}) {
                 images << k.dir.write(n, "BM");
                 chosen += u'\t' + QString::fromLatin1(n);
             }
             AddImageList(k.c, chosen);
             EXPECT_EQ(k.queue.Header.ImageCount, 5);
             return std::vector<Step>{After(k, images)};
         }},
        {"an add into the slot the last image's removal freed", 3,
         [](QueueKit& k, QStringList images) {
             const QString added = k.dir.write("added.bmp", "BM");
             EXPECT_EQ(AddImage(k.c, SplitPath(added)), AddResult::Added);
             return std::vector<Step>{After(k, images << added)};
         },
         false, false,
         [](QueueKit& k, QStringList images) {
             EXPECT_TRUE(RemoveImage(k.c, 3, DeleteChoice::FromQueue));
             images.removeLast();
             return images;
         }},
        {"a move", 3,
         [](QueueKit& k, QStringList images) {
             k.list.SetSelected(3, true);
             k.p.CurrentRow = 3;
             EXPECT_TRUE(MoveSelected(k.c, MoveArrow::Up));
             images.swapItemsAt(1, 2);
             return std::vector<Step>{After(k, images)};
         }},
        {"Save As", 3,
         [](QueueKit& k, QStringList images) {
             k.ui.chosen.push_back(k.file("copy.qu2"));
             SaveQueueAs(k.c);
             EXPECT_EQ(k.p.QueueName, k.file("copy.qu2"));
             return std::vector<Step>{After(k, images)};
         },
         true},
        {"the open of a damaged queue", 0,
         [](QueueKit& k, QStringList) {
             EXPECT_TRUE(OpenQueue(k.c));
             return std::vector<Step>{};
         },
         false, true},
    };
    int states = 0, faulty = 0;
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        const Counts c = RunScenario(s);
        std::printf("[ crash states ] %s: %d states, %d faulty\n", s.name, c.states, c.faulty);
        EXPECT_GE(c.states, 2);
        states += c.states;
        faulty += c.faulty;
    }
    std::printf("[ crash states ] in all: %d states, %d faulty\n", states, faulty);
}

} // namespace
} // namespace muralo::test
