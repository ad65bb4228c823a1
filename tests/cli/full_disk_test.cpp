// A change made from the command line on a nearly full disk: the settings
// file and the desktop values keep every byte, each failed file is named
// on standard error with the reason, and the change ends with 1.

#include "cli/CommandLineTool.h"

#include "platform/store/SafeFile.h"
#include "queue/QueueTestKit.h"
#include "support/DiskFaults.h"

#include <QDir>
#include <QImage>
#include <QTextStream>
#include <gtest/gtest.h>

namespace muralo::test {
namespace {

TEST(FullDisk, HeadlessChangeKeepsTheSettingsAndDesktopValues) {
    for (qint64 spare : {qint64(0), qint64(4096), qint64(16384)}) {
        SCOPED_TRACE(spare);
        TempFolder dir;
        QDir().mkpath(dir.file("tmp"));
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(QColor(10, 120, 200));
        const QString picture = dir.file("a.png");
        ASSERT_TRUE(img.save(picture));
        const QString queuePath = dir.file("q.qu2");
        {
            QueueKit kit;
            kit.MakeQueue(queuePath, {picture});
        }
        // Both files larger than the space left, so no new copy fits.
        const QByteArray ini = "[Muralo32]\nTempDirectory=" + dir.file("tmp").toUtf8() +
                               "\nPadding=" + QByteArray(20000, 'p') + "\n";
        const QString iniPath = dir.write("Northfen.ini", ini);
        const QByteArray json = "{\"pad\": {\"x\": \"" + QByteArray(20000, 'x') + "\"}}\n";
        const QString jsonPath = dir.write("registry.json", json);

        CommandLineRequest request;
        request.kind = CommandLineRequest::Kind::Change;
        request.queue = queuePath;
        request.desktop = QStringLiteral("file");
        request.screen = QSize(320, 200);
        QString errors;
        QTextStream out(&errors);
        int code = -1;
        {
            FullDisk disk(spare);
            Faults faults(&disk);
            code = RunHeadlessChange(request, ToolPlaces{iniPath, jsonPath, {}}, out);
        }
        out.flush();
        EXPECT_EQ(code, 1);
        EXPECT_EQ(QueueKit::ReadAll(iniPath), ini);
        EXPECT_EQ(QueueKit::ReadAll(jsonPath), json);
        EXPECT_TRUE(errors.contains(FileNotSavedMessage(iniPath, ENOSPC))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(FileNotSavedMessage(jsonPath, ENOSPC))) << errors.toStdString();
        // The queue still holds its image.
        QueueHeader h;
        ASSERT_TRUE(Queue::ReadHeaderFile(queuePath, h));
        EXPECT_EQ(h.ImageCount, 1);
        // No half-made copy is left beside any of them.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
    }
}

} // namespace
} // namespace muralo::test
