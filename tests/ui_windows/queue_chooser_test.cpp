// The queue choosers as the queue commands open them: Open Queue and Save
// Queue offer the current queue's name; a new queue starts from the pattern.
#include "queue/QueueFiles.h"
#include "queue/QueueTestKit.h"
#include "ui/windows/FileChooser.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace muralo::test {
namespace {

// Shows the real chooser for what the command proposes, notes its name box
// and folder, and cancels.
class RealChooserUi : public FakeUserInterface {
public:
    Program* p = nullptr;
    SettingsStore* store = nullptr;
    QStringList nameBoxes, folders;
    QString ChooseFile(ChooserModes::Mode mode, const QString& proposed) override {
        p->ChooserMode = mode;
        ChooserOptions options;
        options.Proposed = proposed;
        FileChooser chooser(*p, *store, options);
        nameBoxes << chooser.findChild<QLineEdit*>(QStringLiteral("Text1"))->text();
        folders << chooser.folder();
        return {};
    }
};

TEST(QueueChoosers, OpenAndSaveAsOfferTheCurrentQueuesName) {
    QueueKit kit;
    QDir().mkpath(kit.file("queues"));
    const QString beach = kit.file("queues/beach.qu2");
    kit.MakeQueue(beach, {});
    RealChooserUi ui;
    ui.p = &kit.p;
    ui.store = &kit.settings;
    QueueContext c{kit.p, kit.settings, kit.registry, ui, kit.queue, kit.list, kit.view, {}};

    ChangeQueue(c);
    SaveQueueAs(c);
    StartNewQueue(c);

    EXPECT_EQ(ui.nameBoxes, QStringList({"beach.qu2", "beach.qu2", "*.qu2"}));
    EXPECT_EQ(ui.folders, QStringList(3, kit.file("queues")));
    EXPECT_EQ(kit.p.QueueName, beach);
    EXPECT_FALSE(kit.p.UiBusy);
}

} // namespace
} // namespace muralo::test
