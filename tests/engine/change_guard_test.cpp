// A wallpaper change lets events run while its picture decodes. Every command
// that would change the open queue or the desktop must back off meanwhile;
// otherwise the change's end writes its record and LastShown into whatever
// queue is open by then, or writes another record over its own.

#include "app/Guards.h"
#include "engine/DesktopApplication.h"
#include "engine/Wallpaper.h"
#include "platform/system/SoundPlayer.h"
#include "platform/wallpaper/DesktopWallpaper.h"
#include "queue/ListOperations.h"
#include "queue/QueueEditing.h"
#include "queue/QueueFiles.h"
#include "queue/QueueTestKit.h"
#include "support/ImageFixtures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace muralo;
using namespace muralo::test;

namespace {

// Makes a gradient: red follows x, green follows y, and blue is (x xor y) times 5 masked to
// 0..255. At x=3, y=5 the blue is 6*5=30.
QImage Photo(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, ((x ^ y) * 5) & 255));
    return img;
}

// Stands in for the desktop by recording only the trimmed path of each entry it is asked to show,
// so a case can see which picture a change ended with.
struct CountingApplier : WallpaperApplier {
    QStringList shown;
    void ApplyWallpaper(const QString&, const ImageEntry& entry, const QImage&,
                        const MonitorFit&) override {
        shown << entry.Path.trimmed();
    }
};

// Answers the delete dialog with "remove from the queue only".
class DeleteUi : public ChooserUi {
public:
    std::function<void()> onHoldTimers;
    DeleteChoice AskDeleteChoice(bool) override { return DeleteChoice::FromQueue; }
    // Runs the test's hook, if one is set, at the moment the change holds its timers. The shutdown
    // test uses this to set ShuttingDown partway through a change.
    void HoldTimers() override {
        if (onHoldTimers) onHoldTimers();
    }
};

struct ChangeRig : QueueKit {
    DeleteUi person;
    // The context shares the kit's program state, settings, registry, queue, list and view with
    // the renderer and the desktop application, so a command fired during a decode sees the same
    // busy flags the change set.
    QueueContext cx{p, settings, registry, person, queue, list, view, {}};
    DesktopWallpaper desktop{registry};
    SoundPlayer sound{
        SoundPlayer::Hooks{[] { return false; }, [] { return qint64(0); }, [](const QString&) {}}};
    DesktopApplication app{cx, desktop, sound};
    Renderer r{p, queue, person};
    CountingApplier applier;
    QString a, b, photo;

    // Queue b holds only the third picture. Queue a holds the 2400x1600 photograph first, so
    // changing a's first record decodes the photograph while b stays as written.
    ChangeRig() {
        desktop.SetBackend(QStringLiteral("file"));
        p.TempFolder = dir.path();
        p.TempBitmapPath = file("muralo32.bmp");
        p.ScreenDepth = 24;
        p.ChangeInterval = 5.0f;
        photo = dir.write("photo.jpg", Encode(Photo(2400, 1600), "jpeg", 90));
        const QString second = dir.write("second.png", Encode(Photo(64, 48), "png"));
        const QString third = dir.write("third.png", Encode(Photo(48, 64), "png"));
        b = file("b.qu2");
        MakeQueue(b, {third});
        a = file("a.qu2");
        MakeQueue(a, {photo, second, third});
    }

    // Opens queue a as the program would, with its list filled.
    void openA() {
        p.QueueName = a;
        list.Clear();
        ASSERT_TRUE(OpenQueue(cx));
        ASSERT_EQ(list.Count(), 3);
        // Position 1 and a cleared EntryChanged put the program back in its just-opened state
        // before each case.
        p.CurrentPosition = 1;
        p.EntryChanged = false;
    }

    // Makes the photograph the wallpaper, with `during` fired while it decodes.
    bool change(const std::function<void()>& during) {
        // The queued call can only run while something processes events. If it runs inside
        // MakeWallpaper's decode, firedWhileDecoding takes LoadingImage as true. If it only runs
        // at the processEvents below, it sees false and the check fails.
        bool firedWhileDecoding = false;
        if (during)
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    firedWhileDecoding = p.LoadingImage;
                    during();
                },
                Qt::QueuedConnection);
        const bool made = MakeWallpaper(r, applier, queue.RecordOf(1));
        QCoreApplication::processEvents();
        EXPECT_EQ(firedWhileDecoding, bool(during));
        return made;
    }
    // Gives "<absent>" when no FileAlias is stored, so an unset alias differs from one that Clear
    // Screen wrote.
    QString fileAlias() const {
        return settings.Read(p.SettingsSection, QStringLiteral("FileAlias"),
                             QStringLiteral("<absent>"));
    }
};

TEST(ChangeGuards, ScopedFlagsGiveBackWhatTheyFound) {
    bool flag = true;
    {
        // Each FlagScope remembers the value it found. lifted finds true, sets false, and its
        // Release puts true back, while inner keeps its saved true until the block ends.
        FlagScope inner(flag);
        FlagScope lifted(flag, false);
        EXPECT_FALSE(flag);
        lifted.Release();
        EXPECT_TRUE(flag);
    }
    EXPECT_TRUE(flag); // the outer holder still has it

    bool free = false;
    {
        // ExclusiveFlag takes the flag only when it is false. first sets it, and second finds it
        // already set and so holds nothing.
        ExclusiveFlag first(free);
        ExclusiveFlag second(free);
        EXPECT_TRUE(first.Held());
        EXPECT_FALSE(second.Held());
        second.Release(); // a guard that did not take it leaves it alone
        EXPECT_TRUE(free);
    }
    // Leaving the block, first gives back the false it found.
    EXPECT_FALSE(free);
}

TEST(ChangeGuards, CommandsFiredDuringADecodeLeaveBothQueuesAsTheChangeAloneWould) {
    ChangeRig rig;
    rig.openA();
    const QByteArray aBefore = QueueKit::ReadAll(rig.a), bBefore = QueueKit::ReadAll(rig.b);
    // What queue a holds after an undisturbed change of its first image.
    ASSERT_TRUE(rig.change({}));
    const QByteArray aExpected = QueueKit::ReadAll(rig.a);
    ASSERT_NE(aExpected, aBefore); // LastShown and the photograph's facts

    // Writes saved bytes back over a queue file, so each case starts from identical files.
    auto restore = [&](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };

    struct Case {
        const char* name;
        std::function<void(ChangeRig&)> fire;
    };
    const Case cases[] = {
        {"change queue",
         [](ChangeRig& g) {
             g.person.chosen = {g.b};
             ChangeQueue(g.cx);
         }},
        {"open a listed queue",
         [](ChangeRig& g) {
             g.view.QueueFileFolder = g.dir.path();
             RebuildQueueFileMenu(g.cx);
             OpenListedQueue(g.cx, int(g.view.QueueFileMenu.indexOf(QStringLiteral("b.qu2"))));
         }},
        {"start a new queue",
         [](ChangeRig& g) {
             g.person.chosen = {g.file("new.qu2")};
             StartNewQueue(g.cx);
         }},
        {"save the queue as",
         [](ChangeRig& g) {
             g.person.chosen = {g.file("copy.qu2")};
             SaveQueueAs(g.cx);
         }},
        {"clear the queue", [](ChangeRig& g) { ClearQueueFile(g.cx); }},
        {"delete the queue",
         [](ChangeRig& g) {
             g.person.chosen = {g.b};
             DeleteQueueFile(g.cx);
         }},
        {"add by dropping",
         [](ChangeRig& g) {
             AddDroppedFiles(g.cx, {g.dir.write("dropped.png", Encode(Photo(32, 32), "png"))});
         }},
        {"add through the chooser",
         [](ChangeRig& g) {
             g.person.chosen = {g.dir.write("chosen.png", Encode(Photo(32, 32), "png"))};
             AddCommand(g.cx);
         }},
        {"remove the selected image",
         [](ChangeRig& g) {
             g.list.SetSelected(2, true);
             RemoveCommand(g.cx);
         }},
        {"relink the selected image",
         [](ChangeRig& g) {
             g.list.SetSelected(1, true);
             g.person.chosen = {g.file("elsewhere/x.png")};
             RelinkCommand(g.cx);
         }},
        {"move the selected image",
         [](ChangeRig& g) {
             g.list.SetSelected(3, true);
             MoveSelected(g.cx, MoveArrow::Up);
         }},
        {"sort by name", [](ChangeRig& g) { SortQueueList(g.cx); }},
        {"start with the first",
         [](ChangeRig& g) {
             // DisplayOrder is 1 only for the call and is put back at once, so later checks see
             // the header's own order.
             const int16_t order = g.queue.Header.DisplayOrder;
             g.queue.Header.DisplayOrder = 1;
             ToggleStartWithFirst(g.cx);
             g.queue.Header.DisplayOrder = order;
         }},
        {"clear the screen", [](ChangeRig& g) { g.app.ClearScreen(); }},
        {"choose tiling for the selection",
         [](ChangeRig& g) {
             g.list.SetSelected(2, true);
             g.p.SelectionState = Selection::One;
             g.app.ChooseTiling(true);
         }},
        // Not a change to the queue, but it reads another record into the
        // record buffer the change is working on.
        {"click another row", [](ChangeRig& g) { RowClicked(g.cx, 3); }},
    };

    // Each case restores both files, reopens a, and fires its command from inside the photograph's
    // decode. Afterwards both files, the open queue, the picture shown, the alias and all four
    // busy flags must equal what the change alone produced.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restore(rig.a, aBefore);
        restore(rig.b, bBefore);
        rig.openA();
        rig.applier.shown.clear();
        const QString alias = rig.fileAlias();
        ASSERT_TRUE(rig.change([&] { k.fire(rig); }));

        EXPECT_EQ(QueueKit::ReadAll(rig.a), aExpected);
        EXPECT_EQ(QueueKit::ReadAll(rig.b), bBefore);
        EXPECT_EQ(rig.p.QueueName, rig.a);
        // Neither the new queue nor the saved-as copy may have been created.
        for (const char* made : {"new.qu2", "copy.qu2"})
            EXPECT_FALSE(QFileInfo::exists(rig.file(QString::fromLatin1(made))));
        EXPECT_EQ(rig.applier.shown, QStringList{rig.photo});
        EXPECT_EQ(rig.p.CurrentWallpaperName, rig.photo);
        EXPECT_EQ(rig.fileAlias(), alias); // the screen was not cleared
        EXPECT_FALSE(rig.p.ChangeInProgress || rig.p.LoadingImage || rig.p.UiBusy ||
                     rig.p.FileBusy);
    }
}

TEST(ChangeGuards, AChangeEndedByShuttingDownLeavesNoFlagSet) {
    ChangeRig rig;
    rig.openA();
    // The window closes while a palette screen's colours are being reduced;
    // the change gives up at its next checkpoint.
    rig.p.ScreenDepth = 8;
    rig.person.onHoldTimers = [&] { rig.p.ShuttingDown = true; };
    // The abandoned change reports failure and hands nothing to the applier.
    EXPECT_FALSE(rig.change({}));
    EXPECT_TRUE(rig.applier.shown.isEmpty());
    EXPECT_FALSE(rig.p.ChangeInProgress || rig.p.LoadingImage || rig.p.UiBusy || rig.p.FileBusy);
}

} // namespace
