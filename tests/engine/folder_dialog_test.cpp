// NewFolder: its text, the folder taken only when it exists, the setting
// saved in any case, and what the next change says about a folder that
// cannot be written.
#include "engine/FolderDialog.h"
#include "engine/Wallpaper.h"
#include "queue/QueueTestKit.h"
#include "support/ImageFixtures.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace muralo;
using namespace muralo::test;

namespace {

struct FolderKit : QueueKit {
    FolderKit() {
        p.TempFolder = dir.path();
        p.TempBitmapPath = dir.file("muralo32.bmp");
    }
};

struct NullApplier : WallpaperApplier {
    int calls = 0;
    void ApplyWallpaper(const QString&, const ImageEntry&, const QImage&,
                        const MonitorFit&) override {
        ++calls;
    }
};

} // namespace

TEST(FolderDialog, TextNamesTheFolderAndChangeKeepsItWhenCancelled) {
    FolderKit k;
    TempFolderForm f(k.p);
    EXPECT_EQ(f.Text(),
              QStringLiteral("Muralo32 uses a temporary BMP file called MURALO32.BMP to provide "
                             "the desktop with the file format it needs to make a wallpaper "
                             "image.  "
                             "That file is currently maintained in the \r\n") +
                  k.dir.path() +
                  QStringLiteral("\r\n folder, but you can modify that with the Change button "
                                 "below."));
    f.Change(QString());
    EXPECT_EQ(f.Folder, k.dir.path());
    f.Change(QStringLiteral("/srv"));
    EXPECT_TRUE(f.Text().contains(QStringLiteral("\r\n/srv\r\n")));
}

TEST(FolderDialog, AnExistingFolderIsTakenAMissingOneIsNotAndTheSettingIsSavedEither) {
    FolderKit k;
    const QString other = k.dir.file("other");
    QDir().mkpath(other);
    k.ui.onDialog = [&](DialogForm& form) {
        dynamic_cast<TempFolderForm&>(form).Change(other + "/");
    };
    TempFolderCommand(k.c);
    EXPECT_EQ(k.p.TempFolder, other); // one trailing separator dropped
    EXPECT_EQ(k.p.TempBitmapPath, other + QStringLiteral("/muralo32.bmp"));
    EXPECT_EQ(k.setting("TempDirectory"), other);

    k.ui.onDialog = [&](DialogForm& form) {
        dynamic_cast<TempFolderForm&>(form).Change(k.dir.file("nowhere"));
    };
    TempFolderCommand(k.c);
    EXPECT_EQ(k.p.TempFolder, other);
    EXPECT_EQ(k.setting("TempDirectory"), other);

    // The root folder keeps its one separator.
    k.ui.onDialog = [](DialogForm& form) { dynamic_cast<TempFolderForm&>(form).Change("/"); };
    TempFolderCommand(k.c);
    EXPECT_EQ(k.p.TempBitmapPath, QStringLiteral("//muralo32.bmp"));
}

TEST(FolderDialog, AFolderThatCannotBeWrittenIsNamedByTheNextChangeWhichStillWorks) {
    FolderKit k;
    const QString image = k.dir.write("a.png", Encode(QImage(40, 30, QImage::Format_RGB32), "png"));
    k.MakeQueue(k.file("q.qu2"), {image});
    // /proc exists, and no one (root included) can make files in it.
    k.ui.onDialog = [](DialogForm& form) { dynamic_cast<TempFolderForm&>(form).Change("/proc"); };
    TempFolderCommand(k.c);
    ASSERT_EQ(k.p.TempBitmapPath, QStringLiteral("/proc/muralo32.bmp"));

    Renderer r{k.p, k.queue, k.ui};
    NullApplier applier;
    k.p.CurrentPosition = 1;
    ASSERT_TRUE(MakeWallpaper(r, applier, k.queue.RecordOf(1)));
    ASSERT_EQ(k.ui.messages.size(), 1u);
    EXPECT_TRUE(k.ui.messages[0].text.contains(QStringLiteral("/proc/muralo32.bmp")));
    EXPECT_EQ(applier.calls, 1);
    EXPECT_FALSE(k.p.UiBusy);
    EXPECT_FALSE(k.p.ChangeInProgress);
    // The next change is not blocked by the last one's failure.
    ASSERT_TRUE(MakeWallpaper(r, applier, k.queue.RecordOf(1)));
    EXPECT_EQ(applier.calls, 2);
}

// The dialog has no close box; where the window manager draws one all the
// same, closing there cancels: the folder and its setting stay.
TEST(FolderDialog, AForeignCloseBoxCancels) {
    FolderKit k;
    const QString other = k.dir.file("other");
    QDir().mkpath(other);
    k.ui.onDialog = [&](DialogForm& form) {
        auto& f = dynamic_cast<TempFolderForm&>(form);
        f.Change(other);
        f.Cancelled = true;
    };
    TempFolderCommand(k.c);
    EXPECT_EQ(k.p.TempFolder, k.dir.path());
    EXPECT_EQ(k.p.TempBitmapPath, k.dir.file("muralo32.bmp"));
    EXPECT_EQ(k.setting("TempDirectory"), QStringLiteral("<absent>"));
}
