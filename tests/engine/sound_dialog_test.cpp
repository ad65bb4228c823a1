// SoundForm in both modes: what it opens on, what the chooser's file does
// at once, and what OK stores.
#include "engine/SoundDialog.h"
#include "queue/ListOperations.h"
#include "queue/QueueTestKit.h"
#include "support/WavFile.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace muralo;
using muralo::test::QueueKit;

namespace {

// Adds a helper that writes a small WAV file under the kit's folder and returns its full path, so
// the form and the chooser get real sound files.
struct SoundKit : QueueKit {
    QString Wav(const QString& name) {
        const QString path = file(name);
        // Names such as "sounds/gong.wav" need their subfolder created before the file can be
        // opened.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(muralo::test::MakeWav(50));
        return path;
    }
};

} // namespace

// With two rows selected, accepting option 1 overwrites both records' own sounds and clears their
// files, and the unselected third record keeps option 0.
TEST(SoundDialog, SeveralImagesOpenOnTheDefaultAndOkStoresTheOptionWithAnEmptyFile) {
    SoundKit k;
    k.MakeListedQueue(3);
    // Both records had a sound of their own.
    for (int pos : {1, 2}) {
        ASSERT_TRUE(k.queue.ReadEntry(k.queue.RecordOf(pos)));
        k.queue.CurrentEntry.SoundOption = 2;
        k.queue.CurrentEntry.SoundFile = k.Wav("own.wav");
        ASSERT_TRUE(k.queue.WriteEntry(k.p.QueueName, k.queue.RecordOf(pos)));
    }
    // Both rows and the Several state are set, so the form opens in its several-images layout
    // rather than on one record's values.
    k.list.SetSelected(1, true);
    k.list.SetSelected(2, true);
    k.p.SelectionState = Selection::Several;
    // Runs while the dialog is shown: it checks the opening state, picks option 1 (which hides the
    // chooser button) and accepts.
    k.ui.onDialog = [](DialogForm& form) {
        auto& f = dynamic_cast<SoundForm&>(form);
        EXPECT_EQ(f.Option1, 0);
        EXPECT_TRUE(f.ChosenFile.isEmpty());
        EXPECT_TRUE(f.Label2[1].isEmpty());
        EXPECT_FALSE(f.Label1Shown[0]);
        EXPECT_TRUE(f.Label1Shown[1]);
        f.Choose(1);
        EXPECT_FALSE(f.Command1Shown);
        f.Accepted = true;
    };
    SoundCommand(k.c, 2);
    for (int pos : {1, 2}) {
        EXPECT_EQ(k.Record(pos).SoundOption, 1);
        EXPECT_EQ(k.Record(pos).SoundFile, QString());
    }
    EXPECT_EQ(k.Record(3).SoundOption, 0);
}

// One selected image opens on its stored option 2 and file, and picking another file through the
// chooser replaces that file on OK.
TEST(SoundDialog, OneImageOpensOnItsOwnSoundAndTheChooserGivesTheFile) {
    SoundKit k;
    k.MakeListedQueue(2);
    const QString own = k.Wav("bell.wav");
    ASSERT_TRUE(k.queue.ReadEntry(k.queue.RecordOf(2)));
    k.queue.CurrentEntry.SoundOption = 2;
    // Trailing spaces are stored on purpose: ChosenFile is expected to equal the path without
    // them.
    k.queue.CurrentEntry.SoundFile = own + QStringLiteral("   ");
    ASSERT_TRUE(k.queue.WriteEntry(k.p.QueueName, k.queue.RecordOf(2)));
    k.list.SetSelected(2, true);
    k.p.SelectionState = Selection::One;
    const QString other = k.Wav("sounds/gong.wav");
    // Queued answer for the next file chooser the fake interface shows.
    k.ui.chosen.push_back(other);
    k.ui.onDialog = [&](DialogForm& form) {
        auto& f = dynamic_cast<SoundForm&>(form);
        EXPECT_EQ(f.Option1, 2);
        EXPECT_TRUE(f.Command1Shown);
        EXPECT_EQ(f.Label2[1], QStringLiteral("bell.wav"));
        EXPECT_EQ(f.ChosenFile, own);
        f.ChooseWavFile();
        EXPECT_EQ(f.Label2[1], QStringLiteral("gong.wav"));
        f.Accepted = true;
    };
    SoundCommand(k.c, 2);
    EXPECT_EQ(k.ui.chooserModes, std::vector<int>{ChooserModes::SoundFile});
    EXPECT_EQ(k.Record(2).SoundFile, other);
    // SoundPath becomes the folder of the chosen file, here "sounds" under the kit's folder.
    EXPECT_EQ(k.setting("SoundPath"), k.file("sounds"));
    // Choosing a file for images leaves the default sound alone.
    EXPECT_EQ(k.setting("DefaultSoundFile"), QStringLiteral("<absent>"));
    EXPECT_EQ(k.ui.panelRefreshes, 1);
}

// In mode 1 a chosen default sound is saved as soon as the chooser returns, even if the dialog is
// then closed without OK.
TEST(SoundDialog, DefaultSoundIsSavedOnChoosingEvenWhenClosedByTheCloseBox) {
    SoundKit k;
    k.MakeListedQueue(1);
    // With no default sound the form opens on option 1 and labels the default "(None)".
    k.queue.Header.NoDefaultSound = 1;
    const QString wav = k.Wav("chime.wav");
    k.ui.chosen.push_back(wav);
    k.ui.onDialog = [](DialogForm& form) {
        auto& f = dynamic_cast<SoundForm&>(form);
        EXPECT_EQ(f.Option1, 1);
        EXPECT_EQ(f.Label2[0], QStringLiteral("(None)"));
        EXPECT_FALSE(f.Option2Shown);
        EXPECT_FALSE(f.Command1Shown);
        f.Choose(0); // mode 1 shows the chooser button for the default sound
        EXPECT_TRUE(f.Command1Shown);
        f.Choose(0);
        f.ChooseWavFile();
        EXPECT_EQ(f.Label2[0], QStringLiteral("chime.wav"));
        // Closed by its close box: not accepted.
    };
    SoundCommand(k.c, 1);
    EXPECT_EQ(k.p.DefaultSoundFile, wav);
    EXPECT_EQ(k.setting("DefaultSoundFile"), wav);
    // OK's work was skipped: the queue still has no default sound.
    EXPECT_EQ(k.queue.Header.NoDefaultSound, 1);

    // A second run that picks option 0 and accepts clears NoDefaultSound, read back from the
    // header file on disk.
    k.ui.onDialog = [](DialogForm& form) {
        auto& f = dynamic_cast<SoundForm&>(form);
        f.Choose(0);
        f.Accepted = true;
    };
    SoundCommand(k.c, 1);
    QueueHeader h;
    ASSERT_TRUE(Queue::ReadHeaderFile(k.p.QueueName, h));
    EXPECT_EQ(h.NoDefaultSound, 0);
}

// Mode 2 with no selected row returns before any dialog is shown.
TEST(SoundDialog, ModeTwoWithoutASelectedRowShowsNothing) {
    SoundKit k;
    k.MakeListedQueue(1);
    SoundCommand(k.c, 2);
    EXPECT_EQ(k.ui.dialogsRun, 0);
    // A chooser that is cancelled changes nothing.
    SoundForm f(k.c);
    ASSERT_TRUE(f.Open(1));
    f.ChooseWavFile();
    EXPECT_EQ(k.setting("SoundPath"), QStringLiteral("<absent>"));
}
