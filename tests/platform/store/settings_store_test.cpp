#include "platform/store/IniText.h"
#include "platform/store/SettingsStore.h"
#include "support/Regressions.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace muralo;
using namespace muralo::test;

// The file is replaced (a new file renamed over it) only when a value
// really changes; the same text again leaves it alone.
TEST(SettingsStore, OnlyAChangedValueRewritesTheFile) {
    test::TempFolder tmp;
    const QString path = tmp.file("Northfen.ini");
    SettingsStore store(path);
    const auto inode = [&] { return test::FileInode(path); };
    ASSERT_TRUE(store.Write("Muralo32", "FileAlias", "/pictures/a.jpg"));
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    EXPECT_TRUE(store.Write("Muralo32", "FileAlias", "/pictures/a.jpg"));
    EXPECT_EQ(inode(), first);

    EXPECT_TRUE(store.Write("Muralo32", "FileAlias", "/pictures/b, c.jpg"));
    const ino_t second = inode();
    EXPECT_NE(second, first);
    EXPECT_EQ(store.Read("Muralo32", "FileAlias"), "/pictures/b, c.jpg");
    EXPECT_TRUE(store.Write("Muralo32", "FileAlias", "/pictures/b, c.jpg"));
    EXPECT_EQ(inode(), second);

    // An empty text is a value too, unlike no value at all.
    EXPECT_TRUE(store.Write("Muralo32", "Empty", ""));
    EXPECT_EQ(store.Read("Muralo32", "Empty"), std::optional<QString>(QString()));
}

// Files found by fuzzing the settings reader (fuzz/regressions/settings_file).

// A hand-edited value in the toolkit's serialised-object notation is read
// as its text, and saving other settings keeps it as it was.
TEST(SettingsFileRegressions, VariantNotationIsText) {
    TempFolder dir;
    const QByteArray original = ReadAll(Regression("settings_file/variant-huge-list.ini"));
    ASSERT_FALSE(original.isEmpty());
    const QString path = dir.write("Northfen.ini", original);
    SettingsStore store(path);
    EXPECT_EQ(store.Read("Muralo32", "TimerTime"), "7");
    const auto alias = store.Read("Muralo32", "FileAlias");
    ASSERT_TRUE(alias.has_value());
    EXPECT_TRUE(alias->startsWith("@Variant(")) << alias->toStdString();
    EXPECT_TRUE(store.Write("Muralo32", "GammaCorrection", "0.80"));
    EXPECT_EQ(SettingsStore(path).Read("Muralo32", "GammaCorrection"), "0.80");
    const QByteArray after = ReadAll(path);
    EXPECT_TRUE(after.contains("FileAlias=@Variant(\\0\\0\\0\\v\\0\\x7f\\xff\\xff\\xf0)\n"))
        << after.toStdString();
}

// The file stays the one the toolkit writes: texts written here read back
// the same through the toolkit's own INI reader, and the other way round.
TEST(IniText, SameTextsAsTheToolkitsIniFiles) {
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral(""),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("/pictures/b, c.jpg"),
        QStringLiteral("semi;colon = equals"),
        // A ';' alone would start a comment: the writer quotes it too.
        QStringLiteral("red;green"),
        QStringLiteral(";"),
        QStringLiteral("quote \" and back\\slash"),
        QStringLiteral("tab\tnew\nline\r\x01"
                       "7"),
        QStringLiteral("@at the start"),
        QStringLiteral("@@two"),
        QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xbc"),
        QStringLiteral("C:\\Windows\\muralo32.bmp"),
        QString(QChar(0)) + QStringLiteral("1a"),
        QStringLiteral("trailing backslash\\"),
    };
    TempFolder dir;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        IniValues values{{QStringLiteral("Muralo32/Key"), text},
                         {QStringLiteral("Lantern32/ProgramPath"), QStringLiteral("/opt")}};
        const QByteArray ours = FormatIniText(values);
        EXPECT_EQ(ParseIniText(ours), values);
        const QString oursPath = dir.write("ours.ini", ours);
        QSettings toolkitReads(oursPath, QSettings::IniFormat);
        EXPECT_EQ(toolkitReads.value("Muralo32/Key").toString(), text);

        const QString theirsPath = dir.file("theirs.ini");
        QFile::remove(theirsPath);
        {
            QSettings toolkitWrites(theirsPath, QSettings::IniFormat);
            toolkitWrites.setValue("Muralo32/Key", text);
        }
        EXPECT_EQ(ParseIniText(ReadAll(theirsPath)).value("Muralo32/Key"), text);
    }
}

// Keys are named as the toolkit names them, with no empty parts, so what is
// written reads back under the same name.
TEST(IniText, KeysHaveNoEmptyParts) {
    const IniValues read =
        ParseIniText("[/Muralo32/]\nA=1\n[General]\nB\\\\C=2\n[%General]\nD=3\n");
    const IniValues expected{{QStringLiteral("Muralo32/A"), QStringLiteral("1")},
                             {QStringLiteral("B/C"), QStringLiteral("2")},
                             {QStringLiteral("General/D"), QStringLiteral("3")}};
    EXPECT_EQ(read, expected);
    EXPECT_EQ(ParseIniText(FormatIniText(read)), expected);
    const IniValues wide{{QString::fromUtf8("Muralo32/K\xf0\x9f\x96\xbc"), QStringLiteral("1")}};
    EXPECT_EQ(ParseIniText(FormatIniText(wide)), wide);
}
