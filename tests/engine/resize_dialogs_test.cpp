// The resize option dialogs: the size rule, the enabled states, what the
// default and per-image dialogs store, and the rows' pictures afterwards.
#include "engine/ResizeDialogs.h"
#include "queue/ListOperations.h"
#include "queue/QueueTestKit.h"

#include <gtest/gtest.h>

using namespace muralo;
using muralo::test::QueueKit;

namespace {

// The kit uses an 800 x 600 screen, so the size rule's upper bounds are 1600 wide and 1200 high.
struct ResizeKit : QueueKit {
    ResizeKit() {
        p.ScreenWidth = 800;
        p.ScreenHeight = 600;
    }
    // A queue of n images whose records carry a size (so their pictures
    // follow the defaults), listed.
    void MakeListedQueue(int n, int width = 400, int height = 300) {
        QStringList images;
        for (int i = 1; i <= n; ++i)
            images << file(QStringLiteral("img%1.bmp").arg(i));
        MakeQueue(file("q.qu2"), images);
        // Each record is read, given the size and written back to the queue file before the list
        // is filled, so the rows' pictures come from those sizes.
        for (int pos = 1; pos <= n; ++pos) {
            const int slot = queue.RecordOf(pos);
            ASSERT_TRUE(queue.ReadEntry(slot));
            queue.CurrentEntry.ImageWidth = int16_t(width);
            queue.CurrentEntry.ImageHeight = int16_t(height);
            ASSERT_TRUE(queue.WriteEntry(p.QueueName, slot));
        }
        FillQueueList(c, 0);
    }
    // Reads the header straight from the queue file, so a test can tell what was saved from what
    // is only in memory.
    QueueHeader HeaderOnDisk() const {
        QueueHeader h;
        EXPECT_TRUE(Queue::ReadHeaderFile(p.QueueName, h));
        return h;
    }
};

} // namespace

// The side is the screen's side. 2000 on 800 is cut to 1600 and 10 is raised to 32. 400.5 and
// 401.5 go to the even values, 400 and 402. Text with no leading number, such as "abc", and -5
// both become 32. "  640x" reads as 640, past the blanks.
TEST(SizeRule, LeadingNumberHalfEvenAtLeast32AtMostTwiceTheScreen) {
    struct Case {
        const char* text;
        int side;
        int expected;
    } cases[] = {
        {"2000", 800, 1600}, {"10", 600, 32},      {"400.5", 800, 400}, {"401.5", 800, 402},
        {"abc", 800, 32},    {"  640x", 800, 640}, {"1600", 800, 1600}, {"-5", 800, 32},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SizeRule(QString::fromLatin1(k.text), k.side), k.expected) << k.text;
}

// Choose(group, index) clicks an option, and group 1 is the small method. Index 2 ("None")
// disables its targets and fields, and index 1 ("Stretch") restores them. Group 2, index 0
// ("Screen Size") keeps the targets enabled but not the fields.
TEST(ResizeDialogs, EnabledStatesFollowMethodAndTarget) {
    ResizeKit k;
    k.MakeListedQueue(0);
    k.queue.Header.SmallMethod = 0;
    k.queue.Header.SmallTarget = 1;
    ResizeDefaultsForm f(k.c);
    EXPECT_TRUE(f.Small().targets);
    EXPECT_TRUE(f.Small().fields);
    f.Choose(1, 2); // "None": the column greys out
    EXPECT_FALSE(f.Small().targets);
    EXPECT_FALSE(f.Small().fields);
    EXPECT_TRUE(f.Large().targets); // the other column is untouched
    f.Choose(1, 1);                 // "Stretch" brings them back, with "Fixed Size:" chosen
    EXPECT_TRUE(f.Small().targets);
    EXPECT_TRUE(f.Small().fields);
    f.Choose(2, 0); // "Screen Size" needs no fields
    EXPECT_TRUE(f.Small().targets);
    EXPECT_FALSE(f.Small().fields);

    // In the per-image dialog, method 3 ("Use Default") disables both targets and fields, whatever
    // the record's target.
    ImageEntry e;
    e.ResizeMethod = 3;
    e.ResizeTarget = 1;
    ImageResizeForm g(e);
    EXPECT_FALSE(g.Enabled().targets); // "Use Default" means no size of its own
    EXPECT_FALSE(g.Enabled().fields);
    g.Choose(1, 0);
    EXPECT_TRUE(g.Enabled().fields);
}

TEST(ResizeDialogs, DefaultsStoreOptionsAtOnceAndSizesByTheRuleOnClosing) {
    ResizeKit k;
    k.MakeListedQueue(0);
    k.ui.onDialog = [&](DialogForm& form) {
        auto& f = dynamic_cast<ResizeDefaultsForm&>(form);
        f.Choose(3, 1);
        // Options reach the open header the moment they are chosen.
        EXPECT_EQ(k.queue.Header.LargeMethod, 1);
        f.Text1[0] = QStringLiteral("2000");
        f.Text1[1] = QStringLiteral("10");
        f.Text1[2] = QStringLiteral("400.5");
        f.Text1[3] = QStringLiteral("401.5");
        f.Text1[4] = QStringLiteral("none");
        f.Text1[5] = QStringLiteral("1300");
    };
    DefaultResizeCommand(k.c);
    EXPECT_EQ(k.ui.dialogsRun, 1);
    const QueueHeader h = k.HeaderOnDisk();
    EXPECT_EQ(h.SmallFixedWidth, 1600);
    EXPECT_EQ(h.SmallFixedHeight, 32);
    EXPECT_EQ(h.ThresholdWidth, 400);
    EXPECT_EQ(h.ThresholdHeight, 402);
    EXPECT_EQ(h.LargeFixedWidth, 32);
    EXPECT_EQ(h.LargeFixedHeight, 1200);
    EXPECT_EQ(h.LargeMethod, 1);
    EXPECT_EQ(k.ui.panelRefreshes, 1);
    EXPECT_EQ(k.ui.hourglassShown, k.ui.pointerRestored);
}

// The dialog opens on the saved header: threshold 123, small method 0. Setting both methods to
// None changes rows that follow the defaults from IconResized to IconSingle.
TEST(ResizeDialogs, DefaultsOpenOnTheHeaderAndRefreshTheRowsPictures) {
    ResizeKit k;
    k.MakeListedQueue(2);
    k.queue.Header.SmallMethod = 0;
    k.queue.Header.LargeMethod = 0;
    k.queue.Header.ThresholdWidth = 123;
    k.queue.SaveHeader();
    FillQueueList(k.c, 0);
    ASSERT_EQ(k.list.Row(1).Icon, IconResized);
    k.ui.onDialog = [&](DialogForm& form) {
        auto& f = dynamic_cast<ResizeDefaultsForm&>(form);
        EXPECT_EQ(f.Text1[2], QStringLiteral("123"));
        EXPECT_EQ(f.Option1, 0);
        f.Choose(1, 2);
        f.Choose(3, 2);
    };
    DefaultResizeCommand(k.c);
    // Images that use the defaults are no longer resized, and show it.
    EXPECT_EQ(k.list.Row(1).Icon, IconSingle);
    EXPECT_EQ(k.list.Row(2).Icon, IconSingle);

    // A command raised while another operation runs does nothing.
    k.p.UiBusy = true;
    DefaultResizeCommand(k.c);
    // The dialog count stays at 1, from the first command.
    EXPECT_EQ(k.ui.dialogsRun, 1);
}

// The dialog opens on the first selected record, at position 2. Its method, target and fixed size
// are copied exactly to every selected record, while position 1, not selected, keeps method 3.
TEST(ResizeDialogs, SelectedImagesTakeTheFirstOnesSettingsExactly) {
    ResizeKit k;
    k.MakeListedQueue(4);
    // The first selected image has a fixed size of its own.
    {
        const int slot = k.queue.RecordOf(2);
        ASSERT_TRUE(k.queue.ReadEntry(slot));
        k.queue.CurrentEntry.ResizeMethod = 1;
        k.queue.CurrentEntry.ResizeTarget = 1;
        k.queue.CurrentEntry.FixedWidth = 640;
        k.queue.CurrentEntry.FixedHeight = 480;
        ASSERT_TRUE(k.queue.WriteEntry(k.p.QueueName, slot));
    }
    for (int row : {2, 3, 4})
        k.list.SetSelected(row, true);
    k.p.SelectionState = Selection::Several;
    k.ui.onDialog = [&](DialogForm& form) {
        auto& f = dynamic_cast<ImageResizeForm&>(form);
        EXPECT_EQ(f.Option1, 1);
        EXPECT_EQ(f.Option2, 1);
        EXPECT_EQ(f.Text1[0], QStringLiteral("640"));
        EXPECT_EQ(f.Text1[1], QStringLiteral("480"));
    };
    ResizeSelectedCommand(k.c);
    for (int pos : {2, 3, 4}) {
        const ImageEntry e = k.Record(pos);
        EXPECT_EQ(e.ResizeMethod, 1) << pos;
        EXPECT_EQ(e.ResizeTarget, 1) << pos;
        EXPECT_EQ(e.FixedWidth, 640) << pos;
        EXPECT_EQ(e.FixedHeight, 480) << pos;
        EXPECT_EQ(k.list.Row(pos).Icon, IconResized) << pos;
    }
    EXPECT_EQ(k.Record(1).ResizeMethod, 3); // not selected
    EXPECT_EQ(k.ui.panelRefreshes, 1);
}

// Even with Use Default, the disabled fixed size is stored through the rule: 5000 becomes 1600 and
// 300 is kept. Choosing Screen Size stores the 800 x 600 screen as the fixed size.
TEST(ResizeDialogs, UseDefaultStillStoresTheDisabledFixedSizeAndScreenSizeTakesTheScreen) {
    ResizeKit k;
    k.MakeListedQueue(2);
    k.list.SetSelected(1, true);
    k.list.SetSelected(2, true);
    k.ui.onDialog = [&](DialogForm& form) {
        auto& f = dynamic_cast<ImageResizeForm&>(form);
        f.Choose(1, 3);
        f.Choose(2, 1);
        f.Text1[0] = QStringLiteral("5000");
        f.Text1[1] = QStringLiteral("300");
    };
    ResizeSelectedCommand(k.c);
    for (int pos : {1, 2}) {
        const ImageEntry e = k.Record(pos);
        EXPECT_EQ(e.ResizeMethod, 3);
        EXPECT_EQ(e.ResizeTarget, 1);
        EXPECT_EQ(e.FixedWidth, 1600);
        EXPECT_EQ(e.FixedHeight, 300);
    }

    k.ui.onDialog = [&](DialogForm& form) {
        auto& f = dynamic_cast<ImageResizeForm&>(form);
        f.Choose(1, 0);
        f.Choose(2, 0);
    };
    ResizeSelectedCommand(k.c);
    EXPECT_EQ(k.Record(2).FixedWidth, 800);
    EXPECT_EQ(k.Record(2).FixedHeight, 600);

    // Nothing selected: no dialog.
    k.list.DeselectAll();
    ResizeSelectedCommand(k.c);
    // The count stays at 2, from the two earlier commands.
    EXPECT_EQ(k.ui.dialogsRun, 2);
}

// Neither dialog has a close box; where the window manager draws one all
// the same, closing there cancels: nothing the person chose stays.
TEST(ResizeDialogs, AForeignCloseBoxCancelsEitherDialog) {
    // Options reach the header as soon as they are chosen, so a cancel must undo them. Both the
    // in-memory header and the file keep every method, every target and the 640 width, and the
    // panel is not refreshed.
    ResizeKit k;
    k.MakeListedQueue(2);
    k.queue.Header.SmallMethod = 0;
    k.queue.Header.SmallTarget = 0;
    k.queue.Header.LargeMethod = 0;
    k.queue.Header.LargeTarget = 0;
    k.queue.Header.SmallFixedWidth = 640;
    k.queue.SaveHeader();
    k.ui.onDialog = [&](DialogForm& form) {
        auto& f = dynamic_cast<ResizeDefaultsForm&>(form);
        f.Choose(1, 2);
        f.Choose(2, 1);
        f.Choose(3, 1);
        f.Choose(4, 1);
        f.Text1[0] = QStringLiteral("2000");
        f.Cancelled = true;
    };
    DefaultResizeCommand(k.c);
    for (const QueueHeader& h : {k.queue.Header, k.HeaderOnDisk()}) {
        EXPECT_EQ(h.SmallMethod, 0);
        EXPECT_EQ(h.SmallTarget, 0);
        EXPECT_EQ(h.LargeMethod, 0);
        EXPECT_EQ(h.LargeTarget, 0);
        EXPECT_EQ(h.SmallFixedWidth, 640);
    }
    EXPECT_EQ(k.ui.panelRefreshes, 0);

    // The per-image dialog, when cancelled, leaves the selected record's method, target and width
    // as they were.
    k.list.SetSelected(1, true);
    k.ui.onDialog = [&](DialogForm& form) {
        auto& f = dynamic_cast<ImageResizeForm&>(form);
        f.Choose(1, 1);
        f.Choose(2, 1);
        f.Text1[0] = QStringLiteral("700");
        f.Cancelled = true;
    };
    const ImageEntry before = k.Record(1);
    ResizeSelectedCommand(k.c);
    const ImageEntry after = k.Record(1);
    EXPECT_EQ(after.ResizeMethod, before.ResizeMethod);
    EXPECT_EQ(after.ResizeTarget, before.ResizeTarget);
    EXPECT_EQ(after.FixedWidth, before.FixedWidth);
    EXPECT_EQ(k.ui.dialogsRun, 2);
}
