#pragma once
// A queue context over a scratch folder, with a scripted person who also
// answers the file chooser, and helpers that build queue files.

#include "queue/ListOperations.h"
#include "queue/QueueContext.h"
#include "support/FakeUserInterface.h"
#include "support/TempFolder.h"

#include <QFile>
#include <deque>
#include <gtest/gtest.h>

namespace muralo::test {

class ChooserUi : public FakeUserInterface {
public:
    std::deque<QString> chosen; // next answers of the file chooser
    std::vector<int> chooserModes;
    std::vector<QString> chooserProposed;
    int previewCleared = 0;

    QString ChooseFile(ChooserModes::Mode mode, const QString& proposed) override {
        chooserModes.push_back(mode);
        chooserProposed.push_back(proposed);
        if (chosen.empty()) return {};
        QString c = chosen.front();
        chosen.pop_front();
        return c;
    }
    void ClearPreviewBox() override { ++previewCleared; }
};

struct QueueKit {
    TempFolder dir;
    Program p;
    SettingsStore settings{dir.file("settings/Northfen.ini")};
    RegistryStore registry{dir.file("registry.json")};
    ChooserUi ui;
    Queue queue{p};
    QueueList list;
    QueueViewState view;
    int nextWallpaperCalls = 0;
    int clearScreenCalls = 0;
    int makeChangeCalls = 0;
    QueueContext c{p,
                   settings,
                   registry,
                   ui,
                   queue,
                   list,
                   view,
                   QueueHooks{[this] { ++nextWallpaperCalls; },
                              [this] { ++clearScreenCalls; },
                              [this] { ++makeChangeCalls; },
                              {}}};

    QueueKit() {
        p.ProgramFolder = dir.path();
        p.ScreenWidth = 1024;
        p.ScreenHeight = 768;
        p.TwipsPerPixelX = p.TwipsPerPixelY = 15;
        view.ListWidth = 500 * 15;
    }

    QString file(const QString& name) const { return dir.file(name); }

    // A program setting as stored, or "<absent>".
    QString setting(const QString& key) const {
        return settings.Read(p.SettingsSection, key, QStringLiteral("<absent>"));
    }
    // The stored record of a queue position.
    ImageEntry Record(int position) {
        EXPECT_TRUE(queue.ReadEntry(queue.RecordOf(position)));
        return queue.CurrentEntry;
    }
    // A queue of n (absent) bitmaps, listed in the main list.
    void MakeListedQueue(int n) {
        QStringList images;
        for (int i = 1; i <= n; ++i)
            images << file(QStringLiteral("img%1.bmp").arg(i));
        MakeQueue(file("q.qu2"), images);
        FillQueueList(c, 0);
    }

    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    // Writes a queue file of the given image paths through the program's
    // own accesses, leaving the open header as that queue's.
    void MakeQueue(const QString& path, const QStringList& images) {
        p.QueueName = path;
        queue.ResetHeader();
        queue.SaveHeader(path, queue.Header);
        for (const QString& img : images)
            AddImageRecord(img);
    }

    int AddImageRecord(const QString& img, int16_t tiled = 0) {
        queue.Header.ImageCount = int16_t(queue.Header.ImageCount + 1);
        queue.CurrentEntry = ImageEntry{};
        queue.CurrentEntry.Path = img;
        queue.CurrentEntry.Tiled = tiled;
        const int slot = queue.TakeFreeRecord(queue.Header, queue.Header.ImageCount, p.QueueName);
        queue.WriteEntry(p.QueueName, slot);
        return slot;
    }
};

} // namespace muralo::test
