// The whole queue open on a file, as the program opens a queue at start:
// the header read and its repairs, the list fill from every record, and
// for an old-format file the conversion. The first byte picks .qu2 or
// .que; a journal beside the queue (the rest after a 0xFF 0xFE split) is
// replayed first.
#include "FuzzSupport.h"
#include "platform/store/RegistryStore.h"
#include "platform/store/SettingsStore.h"
#include "queue/QueueContext.h"
#include "queue/QueueFiles.h"
#include "queue/QueueJournal.h"

#include <cstdio>

using namespace muralo;

namespace {

// The person at the screen says yes to every question and cancels every
// chooser.
class Answers : public UserInterface {
public:
    MsgAnswer MessageBox(const QString&, MsgButtons buttons, MsgIcon, const QString&) override {
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool old = data[0] & 1;
    QByteArray rest = fuzz::Bytes(data + 1, size - 1);
    QByteArray journal;
    const qsizetype split = rest.indexOf("\xff\xfe");
    if (split >= 0) {
        journal = rest.mid(split + 2);
        rest.truncate(split);
    }
    QDir(fuzz::Scratch().path()).removeRecursively();
    QDir().mkpath(fuzz::Scratch().path());
    const QString path =
        fuzz::InputFile(reinterpret_cast<const uint8_t*>(rest.constData()), size_t(rest.size()),
                        old ? QStringLiteral("q.que") : QStringLiteral("q.qu2"));
    if (split >= 0)
        fuzz::InputFile(reinterpret_cast<const uint8_t*>(journal.constData()),
                        size_t(journal.size()), QStringLiteral("q.qu2-journal"));

    Program p;
    p.ProgramFolder = fuzz::Scratch().path();
    p.ScreenWidth = 1024;
    p.ScreenHeight = 768;
    p.TwipsPerPixelX = p.TwipsPerPixelY = 15;
    p.QueueName = path;
    SettingsStore settings(fuzz::Scratch().filePath(QStringLiteral("Northfen.ini")));
    RegistryStore registry(fuzz::Scratch().filePath(QStringLiteral("registry.json")));
    Answers ui;
    Queue queue(p);
    QueueList list;
    QueueViewState view;
    view.ListWidth = 500 * 15;
    QueueContext c{p, settings, registry, ui, queue, list, view, QueueHooks{}};
    if (OpenQueue(c)) {
        const QueueHeader& h = queue.Header;
        FUZZ_CHECK(h.ImageCount >= 0 && h.ImageCount <= kMaxImages);
        FUZZ_CHECK(h.LastShown >= 0 && h.LastShown <= h.ImageCount);
    }
    FUZZ_CHECK(!p.FileBusy);
    return 0;
}
