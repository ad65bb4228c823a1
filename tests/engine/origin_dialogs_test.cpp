// Default origins (Form5) and the origin entry of the properties panel.
#include "engine/OriginDialogs.h"
#include "queue/ListOperations.h"
#include "queue/QueueTestKit.h"

#include <gtest/gtest.h>

using namespace muralo;
using muralo::test::QueueKit;

namespace {

using OriginKit = QueueKit;

} // namespace

// Ok writes the fields to Program and to the settings. 40000 is cut to 32000 in the field itself,
// while -50 stays as typed. -50 is kept in Program but saved as an empty setting.
TEST(DefaultOrigins, ValuesBeyondTheLimitAreCutInTheFieldAndLowOnesSavedEmpty) {
    OriginKit k;
    OriginsForm form(k.p);
    form.Text1[0] = QStringLiteral("-50");
    form.Text1[1] = QStringLiteral("40000");
    form.Ok(k.c);
    EXPECT_EQ(form.Text1[0], QStringLiteral("-50"));
    EXPECT_EQ(form.Text1[1], QStringLiteral("32000"));
    EXPECT_EQ(k.p.DefaultOriginX, -50);
    EXPECT_EQ(k.p.DefaultOriginY, 32000);
    EXPECT_EQ(k.setting("DefaultWallpaperOriginX"), QString());
    EXPECT_EQ(k.setting("DefaultWallpaperOriginY"), QStringLiteral("32000"));

    // Through the command, the dialog opens on the values in use.
    k.ui.onDialog = [&](DialogForm& f) {
        // Through the command, the fake runs this in place of the dialog. -40000 is cut to -32000
        // and "abc" reads as 0; Y is then saved as an empty setting.
        auto& o = dynamic_cast<OriginsForm&>(f);
        EXPECT_EQ(o.Text1[0], QStringLiteral("-50"));
        EXPECT_EQ(o.Text1[1], QStringLiteral("32000"));
        o.Text1[0] = QStringLiteral("-40000");
        o.Text1[1] = QStringLiteral("abc");
        o.Accepted = true;
    };
    DefaultOriginsCommand(k.c);
    EXPECT_EQ(k.p.DefaultOriginX, -32000);
    EXPECT_EQ(k.p.DefaultOriginY, 0);
    EXPECT_EQ(k.setting("DefaultWallpaperOriginY"), QString());
    EXPECT_EQ(k.ui.panelRefreshes, 1);
}

// Without Accepted the dialog counts as cancelled. Program keeps 12, and the setting stays
// "<absent>", the kit's marker for a key never written.
TEST(DefaultOrigins, CancelChangesNothing) {
    OriginKit k;
    k.p.DefaultOriginX = 12;
    k.ui.onDialog = [](DialogForm& f) {
        auto& o = dynamic_cast<OriginsForm&>(f);
        o.Text1[0] = QStringLiteral("99");
    };
    DefaultOriginsCommand(k.c);
    EXPECT_EQ(k.p.DefaultOriginX, 12);
    EXPECT_EQ(k.setting("DefaultWallpaperOriginX"), QStringLiteral("<absent>"));
}

// Each answer is applied to rows 1, 3 and 4 in turn, so the results build on each other. The
// cancel and empty answers expect 0 only because "abc" already left 0. 17.5 becomes 18. Every call
// refreshes the panel once, cancel included, which gives seven refreshes plus one for the Y entry.
TEST(OriginEntry, AnswersAreLimitedAndGoToEverySelectedRecord) {
    struct Case {
        std::optional<QString> answer;
        int expected;
    } cases[] = {
        {QStringLiteral("40000"), 32000},
        {QStringLiteral("-40000"), -32000},
        {QStringLiteral("abc"), 0},
        {std::nullopt, 0},
        {QString(), 0},
        {QStringLiteral("17.5"), 18},
        {QStringLiteral("-15"), -15},
    };
    OriginKit k;
    k.MakeListedQueue(4);
    for (int row : {1, 3, 4})
        k.list.SetSelected(row, true);
    k.p.SelectionState = Selection::Several;
    for (const Case& cs : cases) {
        k.ui.inputs.push_back(cs.answer);
        OriginEntry(k.c, 0);
        for (int pos : {1, 3, 4})
            EXPECT_EQ(k.Record(pos).OriginX, cs.expected)
                << cs.answer.value_or("(cancel)").toStdString();
        EXPECT_EQ(k.Record(2).OriginX, 0);
    }
    // Y leaves X alone.
    k.ui.inputs.push_back(QStringLiteral("7"));
    // Axis 1 is Y: it sets OriginY and leaves the -15 in OriginX.
    OriginEntry(k.c, 1);
    EXPECT_EQ(k.Record(3).OriginY, 7);
    EXPECT_EQ(k.Record(3).OriginX, -15);
    EXPECT_EQ(k.ui.prompts.back(),
              QStringLiteral("Input a new Y value for the image selected.  This value will "
                             "determine the top edge of the image.  A value of zero will center "
                             "the image vertically."));
    EXPECT_EQ(k.ui.panelRefreshes, int(std::size(cases)) + 1);
}

// With nothing selected, OriginEntry asks no question and runs the default origins dialog instead.
TEST(OriginEntry, NothingSelectedOpensTheDefaultOriginsInstead) {
    OriginKit k;
    k.MakeListedQueue(2);
    k.p.SelectionState = Selection::Nothing;
    OriginEntry(k.c, 0);
    EXPECT_TRUE(k.ui.prompts.empty());
    EXPECT_EQ(k.ui.dialogsRun, 1);

    // Busy, or an empty queue: nothing at all.
    k.p.SelectionState = Selection::One;
    k.list.SetSelected(1, true);
    // With UiBusy set, no prompt appears even though a row is selected.
    k.p.UiBusy = true;
    OriginEntry(k.c, 0);
    EXPECT_TRUE(k.ui.prompts.empty());
}
