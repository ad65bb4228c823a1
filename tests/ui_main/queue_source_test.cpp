// The window's view of the open queue: the selected image's thumbnail is
// rebuilt when stale, once, and written back; missing and unknown files end
// the refresh as the program says.

#include "window_fixture.h"

#include "queue/ListOperations.h"
#include "queue/QueueFiles.h"
#include "support/FakeUserInterface.h"
#include "ui/main/PanelPresenter.h"
#include "ui/main/PreviewBox.h"
#include "ui/main/QueueWindowSource.h"

#include <QFile>
#include <QLabel>
#include <QSet>
#include <gtest/gtest.h>

using namespace muralo;
using namespace muralo::test;

namespace {

struct QueueWorld {
    WindowFixture f{1024, 768};
    FakeUserInterface ui;
    Queue queue{f.p};
    QueueList list;
    QueueViewState view;
    QueueContext c{f.p, *f.settings, *f.registry, ui, queue, list, view, {}};
    QueueWindowSource source{c};

    QueueWorld() {
        f.p.ProgramFolder = f.dir.path();
        f.p.QueueName = f.dir.file("test.qu2");
        EXPECT_TRUE(OpenQueue(c));
        f.w->SetPanelSource(&source);
        f.layOut();
    }

    // Adds an image record at the next position; returns its slot.
    int add(const QString& path, int tiled = 0) {
        ImageEntry e;
        e.Path = path;
        e.Tiled = int16_t(tiled);
        e.ResizeMethod = 3;
        queue.Header.ImageCount = int16_t(queue.Header.ImageCount + 1);
        const int slot = queue.TakeFreeRecord(queue.Header, queue.Header.ImageCount, queue.Path());
        queue.CurrentEntry = e;
        EXPECT_TRUE(queue.WriteEntry(queue.Path(), slot));
        list.AddRow(path, 4, queue.Header.ImageCount);
        return slot;
    }

    void select(int slot, int row) {
        f.p.CurrentRecordNumber = slot;
        f.p.CurrentRow = row;
        ASSERT_TRUE(queue.ReadEntry(slot));
        f.p.SelectionState = Selection::One;
    }
};

QString Picture(const TempFolder& dir, const char* name, QColor c, QSize size = {320, 200}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(c);
    const QString path = dir.file(name);
    img.save(path);
    return path;
}

// Thumbnails are JPEG: colours come back close, not exact.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
           std::abs(a.blue() - b.blue()) < 8;
}

} // namespace

TEST(QueueWindowSource, StaleThumbnailIsRebuiltOnceAndWrittenBack) {
    QueueWorld w;
    const QString path = Picture(w.f.dir, "blue.png", Qt::blue);
    const int slot = w.add(path);
    w.select(slot, 1);

    w.f.w->panel().RefreshPropertiesPanel();
    EXPECT_EQ(w.source.ThumbnailsRebuilt(), 1);
    EXPECT_EQ(w.f.w->findChild<QLabel*>("lblImageSize")->text(), "320x200x16777216 Colors");
    // The record in the file now carries the thumbnail and the file's date.
    ASSERT_TRUE(w.queue.ReadEntry(slot));
    EXPECT_EQ(w.queue.CurrentEntry.HasThumbnail, -1);
    EXPECT_FALSE(w.queue.CurrentEntry.Thumbnail.isEmpty());
    EXPECT_EQ(w.queue.CurrentEntry.ImageWidth, 320);
    // The row got its status picture.
    EXPECT_NE(w.list.Row(1).Icon, 4);
    // The preview shows the picture: blue in the middle of the box.
    EXPECT_TRUE(Near(w.f.w->Preview()->canvas().pixelColor(76, 57), Qt::blue));

    // The next refresh draws from the stored thumbnail.
    w.f.w->panel().RefreshPropertiesPanel();
    w.f.w->panel().RefreshImagePreview();
    EXPECT_EQ(w.source.ThumbnailsRebuilt(), 1);

    // A changed file gets a new one.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                     QFileDevice::FileModificationTime);
    file.close();
    w.f.w->panel().RefreshImagePreview();
    EXPECT_EQ(w.source.ThumbnailsRebuilt(), 2);
    EXPECT_TRUE(w.ui.messages.empty());
}

TEST(QueueWindowSource, AStoredThumbnailThatDoesNotDecodeIsRebuilt) {
    QueueWorld w;
    const int slot = w.add(Picture(w.f.dir, "blue.png", Qt::blue));
    w.select(slot, 1);
    w.f.w->panel().RefreshPropertiesPanel();
    ASSERT_EQ(w.source.ThumbnailsRebuilt(), 1);
    // The record keeps its date, but its thumbnail is cut short.
    ASSERT_TRUE(w.queue.ReadEntry(slot));
    // The record's field is padded after the picture's end.
    const QByteArray whole = w.queue.CurrentEntry.Thumbnail;
    const qsizetype end = whole.lastIndexOf("\xFF\xD9") + 2;
    ASSERT_GT(end, 100);
    w.queue.CurrentEntry.Thumbnail = whole.left(end / 2);
    ASSERT_TRUE(w.queue.WriteEntry(w.queue.Path(), slot));
    w.select(slot, 1);

    w.f.w->panel().RefreshPropertiesPanel();
    EXPECT_EQ(w.source.ThumbnailsRebuilt(), 2);
    EXPECT_TRUE(Near(w.f.w->Preview()->canvas().pixelColor(76, 57), Qt::blue));
    ASSERT_TRUE(w.queue.ReadEntry(slot));
    EXPECT_EQ(w.queue.CurrentEntry.Thumbnail.left(end), whole.left(end));
    EXPECT_TRUE(w.ui.messages.empty());
}

TEST(QueueWindowSource, MissingAndUnknownFilesEndTheRefresh) {
    QueueWorld w;
    const int missing = w.add(w.f.dir.file("gone.png"));
    const QString odd = w.f.dir.write("notes.xyz", "text");
    const int unknown = w.add(odd);
    w.f.p.SelectionState = Selection::Nothing;
    w.f.w->panel().RefreshPropertiesPanel();

    w.select(missing, 1);
    w.f.w->panel().RefreshImagePreview();
    EXPECT_TRUE(w.ui.messages.empty());
    EXPECT_EQ(w.f.w->Panel()->title(), "Queue Defaults");

    w.select(unknown, 2);
    w.f.w->panel().RefreshImagePreview();
    ASSERT_EQ(w.ui.messages.size(), 1u);
    EXPECT_EQ(w.ui.messages[0].text, odd + " is not a recognized file type.");
    EXPECT_EQ(w.f.w->Panel()->title(), "Queue Defaults");
    EXPECT_EQ(w.source.ThumbnailsRebuilt(), 0);
}

TEST(QueueWindowSource, TiledImageCoversThePreviewAndSelectionFeedsTheWindow) {
    QueueWorld w;
    const QString path = Picture(w.f.dir, "tile.png", Qt::green, {64, 64});
    const int slot = w.add(path, -1);
    // Small images are not resized in this queue.
    w.queue.Header.SmallMethod = 2;
    w.select(slot, 1);
    w.f.w->panel().RefreshImagePreview();
    EXPECT_EQ(w.f.w->findChild<QLabel*>("Label2")->text(), "Tiled, not resized");
    const QImage& box = w.f.w->Preview()->canvas();
    EXPECT_TRUE(Near(box.pixelColor(1, 1), Qt::green));
    EXPECT_TRUE(Near(box.pixelColor(150, 112), Qt::green));

    // The edit command reads the first selected row's record.
    w.list.SetSelected(1, true);
    EXPECT_TRUE(w.source.AnyRowSelected());
    EXPECT_EQ(w.source.FirstSelectedPath(), path);
    w.source.ClearSelection();
    EXPECT_FALSE(w.source.AnyRowSelected());
    EXPECT_EQ(w.f.p.SelectionState, Selection::Nothing);
}

TEST(QueueWindowSource, PaletteScreensGetTheThumbnailInTheirColours) {
    for (int depth : {24, 4}) {
        QueueWorld w;
        w.f.p.ScreenDepth = depth;
        QImage img(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                img.setPixel(x, y, qRgb(x * 255 / 299, y, 128));
        const QString path = w.f.dir.file("ramp.png");
        img.save(path);
        w.select(w.add(path), 1);
        w.f.w->panel().RefreshImagePreview();
        QSet<QRgb> colours;
        const QImage& box = w.f.w->Preview()->canvas();
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x)
                colours.insert(box.pixel(x, y));
        if (depth == 4)
            EXPECT_LE(colours.size(), 17) << depth; // 16 and the desktop colour
        else
            EXPECT_GT(colours.size(), 100) << depth;
    }
}
