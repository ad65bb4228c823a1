/*
 * Checks the file chooser's rules as plain functions fed tables of cases, with no dialog shown.
 * Each mode picks its own row 0 filter, caption, help context, starting folder and name box, and
 * decides how the typed name becomes the result on OK. Pattern matching ignores case and must
 * match the whole name. Separate checks cover the preview's size text, the centred preview
 * rectangle in twips, and shortening a path to fit a pixel width. Only StartFor looks at the disk,
 * through a scratch TempFolder.
 */
#include "support/TempFolder.h"
#include "ui/windows/ChooserRules.h"
#include "ui/windows/FitPath.h"

#include <QDir>
#include <QFont>
#include <gtest/gtest.h>

using namespace muralo;

TEST(ChooserRules, FileTypeTableReplacesRowZeroByMode) {
    // The nine older types as they always were, then today's.
    const char* kAll = "*.BMP;*.GIF;*.PCX;*.TGA;*.TIF;*.JPG;*.PNG;*.RLE;*.ICO;*.WEBP;*.AVIF;*.HEIC;"
                       "*.HEIF;*.JXL;*.JPEG;*.JPE;*.JFIF;*.TIFF";
    struct Case {
        ChooserModes::Mode mode;
        const char* pattern;
        const char* description;
        int offered;
    } cases[] = {
        {ChooserModes::AddImages, kAll, "All Bitmaps", 11},
        {ChooserModes::OpenQueue, "*.qu2;*.que", "Queues", 1},
        {ChooserModes::SaveQueue, "*.qu2", "Queues", 1},
        {ChooserModes::RelinkFolder, kAll, "All Bitmaps", 1},
        {ChooserModes::SoundFile, "*.wav", "Sound Files *.WAV", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Only row 0 depends on the mode. Rows 6, 9 and 10 stay the same in every mode, and only
        // AddImages offers all 11 rows; every other mode offers one.
        const auto t = FileTypeTable(c.mode);
        EXPECT_EQ(t[0].Pattern, QString::fromLatin1(c.pattern));
        EXPECT_EQ(t[0].Description, QString::fromLatin1(c.description));
        // The other rows never change.
        EXPECT_EQ(t[6].Pattern, "*.JPG");
        EXPECT_EQ(t[6].Description, "JPEG .JPG");
        EXPECT_EQ(t[9].Description, "Windows Icon .ICO");
        EXPECT_EQ(t[10].Pattern, "*.WEBP;*.AVIF;*.HEIC;*.HEIF;*.JXL;*.JPEG;*.JPE;*.JFIF;*.TIFF");
        EXPECT_EQ(t[10].Description, "Phone and Web .WEBP .AVIF .HEIC .JXL .JPEG .TIFF");
        EXPECT_EQ(OfferedFileTypeRows(c.mode), c.offered);
    }
    EXPECT_EQ(FileTypeTable(ChooserModes::AddImages)[8].Description, "Windows Compressed .RLE");
}

TEST(ChooserRules, CaptionsAndHelpContexts) {
    // OpenQueue and SaveQueue share help context 16.
    struct Case {
        ChooserModes::Mode mode;
        const char* caption;
        int help;
    } cases[] = {{ChooserModes::AddImages, "Add Wallpaper", 13},
                 {ChooserModes::OpenQueue, "Open Queue", 16},
                 {ChooserModes::SaveQueue, "Save Queue", 16},
                 {ChooserModes::RelinkFolder, "Select Directory for ReLinking", 26},
                 {ChooserModes::SoundFile, "Choose a Sound File", 28}};
    for (const Case& c : cases) {
        EXPECT_EQ(ChooserCaption(c.mode), QString::fromLatin1(c.caption));
        EXPECT_EQ(ChooserHelpContext(c.mode), c.help);
    }
}

TEST(ChooserRules, PatternsMatchWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* patterns;
        // Semicolons separate alternatives, and a match must cover the whole name. So
        // "photo.jpeg", "notes.jpg.txt" and "x.jpgx" all fail against *.JPG, "?" stands for
        // exactly one character, and an empty pattern list matches nothing.
        bool match;
    } cases[] = {
        {"IMG_1.jpg", "*.JPG", true},
        {"img_1.JPG", "*.jpg", true},
        {"photo.jpeg", "*.JPG", false},
        {"notes.jpg.txt", "*.JPG", false},
        {"x.jpgx", "*.JPG", false},
        {"Beach.Png", "*.BMP;*.GIF;*.PCX;*.TGA;*.TIF;*.JPG;*.PNG;*.RLE;*.ICO", true},
        {"song.WAV", "*.wav", true},
        {"old.que", "*.qu2;*.que", true},
        {"a1.bmp", "a?.bmp", true},
        {"a12.bmp", "a?.bmp", false},
        {"anything", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MatchesPattern(QString::fromLatin1(c.name), QString::fromLatin1(c.patterns)),
                  c.match);
    }
    // FilterNames keeps the kept names in their input order.
    EXPECT_EQ(FilterNames({"b.GIF", "a.txt", "c.jpg"}, "*.gif;*.JPG"),
              QStringList({"b.GIF", "c.jpg"}));
}

TEST(ChooserRules, NameBoxJoinsSelectionByTabOnlyWhenAdding) {
    const QStringList sel = {"a.bmp", "b.gif", "c.jpg"};
    // Only AddImages joins the whole selection with tabs, whatever name was clicked. The other
    // modes take the clicked name, even when the selection is empty.
    EXPECT_EQ(NameBoxFromSelection(ChooserModes::AddImages, sel, "b.gif"), "a.bmp\tb.gif\tc.jpg");
    EXPECT_EQ(NameBoxFromSelection(ChooserModes::AddImages, {"c.jpg"}, "c.jpg"), "c.jpg");
    EXPECT_EQ(NameBoxFromSelection(ChooserModes::OpenQueue, {"x.qu2"}, "x.qu2"), "x.qu2");
    EXPECT_EQ(NameBoxFromSelection(ChooserModes::SoundFile, {}, "ding.wav"), "ding.wav");
}

TEST(ChooserRules, OkFormsTheResult) {
    struct Case {
        ChooserModes::Mode mode;
        const char* folder;
        const char* name;
        bool accepted;
        const char* result;
    } cases[] = {
        {ChooserModes::AddImages, "/pics", "a.bmp", true, "/pics/a.bmp"},
        {ChooserModes::AddImages, "/pics", "a.bmp\tb.gif\tc.jpg", true,
         "/pics/a.bmp\tb.gif\tc.jpg"},
        {ChooserModes::AddImages, "/pics/", "a.bmp  ", true, "/pics/a.bmp"},
        {ChooserModes::OpenQueue, "/q", "", true, "/q/"},
        {ChooserModes::AddImages, "/", "top.png", true, "/top.png"},
        {ChooserModes::AddImages, "/pics", "/elsewhere/b.jpg", true, "/elsewhere/b.jpg"},
        {ChooserModes::SaveQueue, "/q", "/other/new.qu2 ", true, "/other/new.qu2"},
        {ChooserModes::AddImages, "/pics", "*.jpg", false, ""},
        {ChooserModes::SaveQueue, "/q", ".hidden.qu2", false, ""},
        {ChooserModes::SoundFile, "/s", "*.wav", false, ""},
        // The relink folder is all that counts, whatever the hidden box holds.
        {ChooserModes::RelinkFolder, "/new", "*.BMP;*.GIF", true, "/new/*.BMP;*.GIF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OkOutcome o = FormChooserResult(c.mode, c.folder, QString::fromLatin1(c.name));
        EXPECT_EQ(o.Accepted, c.accepted);
        EXPECT_EQ(o.Result, QString::fromLatin1(c.result));
        EXPECT_EQ(o.Message, c.accepted ? QString() : QStringLiteral("No valid filename selected"));
    }
}

TEST(ChooserRules, StartFolderAndNameByMode) {
    test::TempFolder tmp;
    QDir().mkpath(tmp.file("queues"));
    QDir().mkpath(tmp.file("sounds"));
    Program p;
    p.ProgramFolder = tmp.file("program");
    p.QueueName = tmp.file("queues/beach.qu2");
    p.SoundPath = tmp.file("sounds") + "/";
    // Reading the cases, the three inputs are the images folder, the relink folder and a caller's
    // proposed path, in that order.
    const ChooserStartInputs in{tmp.file("pics/"), "", ""};

    ChooserStart s = StartFor(ChooserModes::AddImages, p, in);
    EXPECT_EQ(s.Folder, tmp.file("pics/"));
    EXPECT_EQ(s.NameBox, FileTypeTable(ChooserModes::AddImages)[0].Pattern);

    s = StartFor(ChooserModes::OpenQueue, p, in);
    // The queue modes open in the open queue's folder, with a trailing slash, and propose its file
    // name.
    EXPECT_EQ(s.Folder, tmp.file("queues/"));
    EXPECT_EQ(s.NameBox, "beach.qu2");
    s = StartFor(ChooserModes::SaveQueue, p, in);
    EXPECT_EQ(s.NameBox, "beach.qu2");

    // A queue whose folder is gone opens the program folder with the pattern.
    p.QueueName = tmp.file("gone/x.qu2");
    s = StartFor(ChooserModes::OpenQueue, p, in);
    EXPECT_EQ(s.Folder, p.ProgramFolder);
    EXPECT_EQ(s.NameBox, "*.qu2;*.que");

    s = StartFor(ChooserModes::RelinkFolder, p, in);
    EXPECT_EQ(s.Folder, p.ProgramFolder);
    // RelinkFolder falls back to the program folder when its own input is empty.
    s = StartFor(ChooserModes::RelinkFolder, p, {"", "/mnt/new/", ""});
    EXPECT_EQ(s.Folder, "/mnt/new/");

    // A caller's proposal wins over the usual start.
    s = StartFor(ChooserModes::SaveQueue, p, {"", "", tmp.file("queues/UNTITLED.QU2")});
    EXPECT_EQ(s.Folder, tmp.file("queues/"));
    EXPECT_EQ(s.NameBox, "UNTITLED.QU2");
    EXPECT_EQ(StartFor(ChooserModes::RelinkFolder, p, {"", "/mnt/new/", "/srv/pics/"}).Folder,
              "/srv/pics/");

    // The sound folder is kept as a folder: it opens with the pattern.
    s = StartFor(ChooserModes::SoundFile, p, in);
    EXPECT_EQ(s.Folder, tmp.file("sounds") + "/");
    EXPECT_EQ(s.NameBox, "*.wav");
    // The sound path is used as given, with or without a trailing slash.
    p.SoundPath = tmp.file("sounds");
    EXPECT_EQ(StartFor(ChooserModes::SoundFile, p, in).Folder, tmp.file("sounds"));
}

TEST(ChooserRules, PreviewSizeTextShowsColours) {
    // The colour count is 2 to the power of the depth: 8 gives 256, 24 gives 16777216, 1 gives 2
    // and 4 gives 16.
    EXPECT_EQ(PreviewSizeText(640, 480, 8), "640x480x256 Colors");
    EXPECT_EQ(PreviewSizeText(1920, 1080, 24), "1920x1080x16777216 Colors");
    EXPECT_EQ(PreviewSizeText(32, 32, 1), "32x32x2 Colors");
    EXPECT_EQ(PreviewSizeText(10000, 5, 4), "10000x5x16 Colors");
}

TEST(ChooserRules, PreviewLongSideIs1320TwipsCentred) {
    // The long side always becomes 1320 twips. The short side scales to match and is centred at 12
    // + (1320 − short)/2. For 640x480 the short side is 1320·480/640 = 990, placed at 12 + 165 =
    // 177.
    const QRect area(0, 0, PreviewAreaTwips, PreviewAreaTwips);
    struct Case {
        int w, h;
        QRect expected;
    } cases[] = {
        {500, 500, QRect(12, 12, 1320, 1320)},
        {200, 100, QRect(12, 342, 1320, 660)},
        {100, 200, QRect(342, 12, 660, 1320)},
        {640, 480, QRect(12, 177, 1320, 990)},
        // The short side is rounded, not cut: 565.7 is 566, 247.5 is 248.
        {7, 3, QRect(12, 389, 1320, 566)},
        {3, 7, QRect(389, 12, 566, 1320)},
        {16, 3, QRect(12, 548, 1320, 248)},
    };
    for (const Case& c : cases) {
        // w·10000 + h puts both sizes into one traced number, so 7x3 shows as 70003.
        SCOPED_TRACE(c.w * 10000 + c.h);
        EXPECT_EQ(PreviewRectTwips(c.w, c.h, area), c.expected);
    }
    // Moved areas keep the picture inside them.
    EXPECT_EQ(PreviewRectTwips(1, 1, QRect(100, 200, 1344, 1344)), QRect(112, 212, 1320, 1320));
}

TEST(FitPath, DropsFolderNamesFromTheFrontThenCuts) {
    const QFont font;
    const QFontMetrics fm(font);
    const QString path = "/windows/system/wall/flowers.bmp";
    // Each width is the exact advance of the expected string. The path fits whole first, then
    // drops one folder at a time behind "/...". The last argument, 1, is passed unchanged in every
    // call here.
    EXPECT_EQ(FitPathToWidth(path, fm, fm.horizontalAdvance(path), 1), path);
    EXPECT_EQ(FitPathToWidth(path, fm, fm.horizontalAdvance("/.../system/wall/flowers.bmp"), 1),
              "/.../system/wall/flowers.bmp");
    EXPECT_EQ(FitPathToWidth(path, fm, fm.horizontalAdvance("/.../wall/flowers.bmp"), 1),
              "/.../wall/flowers.bmp");
    // No folder left to drop: cut and end in "...", within the width.
    const int narrow = fm.horizontalAdvance("/.../flo");
    const QString cut = FitPathToWidth(path, fm, narrow, 1);
    EXPECT_TRUE(cut.endsWith("..."));
    EXPECT_LE(fm.horizontalAdvance(cut), narrow);
    EXPECT_TRUE(cut.startsWith("/..."));
}
