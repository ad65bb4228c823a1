/*
 * Tests the chooser dialog by building it over a temporary picture folder and then driving its
 * public slots, child widgets and synthetic key and mouse events. The fixture records every
 * message, file error, sound and help request in lists, so the tests can check them without a real
 * window appearing. Each test opens a fresh chooser through Open, which sets the mode on the
 * shared Program record. The chooser writes its outcome back into that record: ChooserResult,
 * TilingChoice, AutoPreview and ChooserListTop. Widgets are found by object name, so renaming a
 * control in the dialog breaks these tests.
 */
#include "support/TempFolder.h"
#include "ui/windows/FileChooser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace muralo;

// Google Test finds PrintTo by argument-dependent lookup, so it must sit in Qt's namespace for
// failed QString comparisons to print readable text instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class FileChooserTest : public ::testing::Test {
protected:
    // The folder holds four images whose extensions differ in letters and case, a subfolder, and
    // two non-image files that the image filter must leave out. The 15 twips per pixel setting
    // drives the preview sizes checked later: 1320 twips / 15 = 88 pixels.
    void SetUp() override {
        pics = tmp.file("pics");
        QDir().mkpath(pics + "/sub");
        Save(QImage(64, 64, QImage::Format_RGB32), "a.bmp");
        // Qt can read GIF files but has no GIF writer, so a prepared 30x20 palette GIF is copied
        // from the test data.
        ASSERT_TRUE(QFile::copy(MURALO_TEST_DATA "/pal30x20.gif", pics + "/b.gif"));
        Save(QImage(120, 60, QImage::Format_RGB32), "c.jpg");
        Save(QImage(10, 10, QImage::Format_RGB32), "IMG_1.JPG");
        tmp.write("pics/notes.txt", "x");
        tmp.write("pics/ding.wav", "RIFF");
        p.ProgramFolder = tmp.file("program");
        p.TwipsPerPixelX = p.TwipsPerPixelY = 15;
        options.AddFolder = pics + "/";
        // Each callback only records its arguments, which keeps dialogs and sounds from blocking
        // or leaking out of a headless run.
        options.ShowMessage = [this](const QString& m) { messages << m; };
        options.ShowFileError = [this](int e, const QString& f) {
            errors << QStringLiteral("%1 %2").arg(e).arg(f);
        };
        options.PlaySound = [this](const QString& f) { sounds << f; };
        options.ShowHelp = [this](int c) { helps << c; };
    }

    void Save(QImage img, const QString& name) {
        // A new QImage holds undefined pixels, so it is filled first to give each saved file
        // defined content.
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(pics + "/" + name));
    }

    // The chooser reads its mode from the Program record. ChooserResult is preset to a non-empty
    // value so that tests can prove the constructor clears it.
    std::unique_ptr<FileChooser> Open(ChooserModes::Mode mode) {
        p.ChooserMode = mode;
        p.ChooserResult = "left over";
        return std::make_unique<FileChooser>(p, store, options);
    }

    // EXPECT is used rather than ASSERT because Google Test's fatal assertions cannot be used in a
    // function that returns a value. A missing widget is reported by name and null is returned.
    template <class T> static T* Find(FileChooser& c, const char* name) {
        T* w = c.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    static QStringList Items(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    // sendEvent delivers both events synchronously, so the dialog has already reacted when Key
    // returns, with no event loop needed.
    static void Key(QWidget* w, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }

    // Setting the selection through code does not run the chooser's click handler, so
    // FileListClicked is called at the end, the way a real click would trigger it. Each name must
    // match exactly one item.
    static void Select(FileChooser& c, const QStringList& names) {
        auto* list = Find<QListWidget>(c, "File1");
        list->clearSelection();
        for (const QString& n : names) {
            auto found = list->findItems(n, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << n.toStdString();
            list->setCurrentItem(found.first(), QItemSelectionModel::Select);
        }
        c.FileListClicked();
    }

    test::TempFolder tmp;
    QString pics;
    Program p;
    // The settings file lives in the temporary folder, so settings written by a test are discarded
    // along with it.
    SettingsStore store{tmp.file("Northfen.ini")};
    ChooserOptions options;
    QStringList messages, errors, sounds;
    QList<int> helps;
};

} // namespace

TEST_F(FileChooserTest, AddModeLoadsInTheAddFolderWithImagesOnly) {
    auto c = Open(ChooserModes::AddImages);
    EXPECT_EQ(c->objectName(), "dialog");
    EXPECT_EQ(c->windowTitle(), "Add Wallpaper");
    EXPECT_TRUE(p.ChooserResult.isEmpty());
    EXPECT_FALSE(p.UiBusy);
    EXPECT_EQ(c->folder(), pics);
    // The listing follows the folder's order and drops notes.txt and ding.wav. The upper-case
    // IMG_1.JPG still passes the image filter.
    EXPECT_EQ(Items(Find<QListWidget>(*c, "File1")),
              QStringList({"a.bmp", "b.gif", "c.jpg", "IMG_1.JPG"}));
    EXPECT_EQ(Find<QLineEdit>(*c, "Text1")->text(),
              FileTypeTable(ChooserModes::AddImages)[0].Pattern);
    auto* combo = Find<QComboBox>(*c, "Combo1");
    EXPECT_EQ(combo->count(), 11);
    EXPECT_EQ(combo->currentText(), "All Bitmaps");
    EXPECT_EQ(combo->itemText(10), "Phone and Web .WEBP .AVIF .HEIC .JXL .JPEG .TIFF");
    auto* drives = Find<QComboBox>(*c, "Drive1");
    ASSERT_GE(drives->count(), 1);
    EXPECT_EQ(drives->itemData(0).toString(), "/");
    auto* dirs = Find<QTreeWidget>(*c, "Dir1");
    ASSERT_NE(dirs->currentItem(), nullptr);
    EXPECT_EQ(dirs->currentItem()->text(0), "pics");
    ASSERT_EQ(dirs->currentItem()->childCount(), 1);
    EXPECT_EQ(dirs->currentItem()->child(0)->text(0), "sub");
}

// Each row gives the expected visibility of the preview, tiling, type and name controls for one
// mode. For the folder-relink mode, the file list is disabled rather than hidden.
TEST_F(FileChooserTest, ControlsShownByMode) {
    struct Case {
        ChooserModes::Mode mode;
        bool preview, previewButton, autoBox, tiling, typeList, nameBox, fileList;
    } cases[] = {
        {ChooserModes::AddImages, true, true, true, true, true, true, true},
        {ChooserModes::OpenQueue, false, false, false, false, true, true, true},
        {ChooserModes::SaveQueue, false, false, false, false, false, true, true},
        {ChooserModes::RelinkFolder, false, false, false, false, false, false, false},
        {ChooserModes::SoundFile, false, true, true, false, true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        auto c = Open(k.mode);
        // isVisible is false for every child until the top-level window is shown, so the dialog
        // must be shown before the visibility checks.
        c->show();
        EXPECT_EQ(c->windowTitle(), ChooserCaption(k.mode));
        EXPECT_EQ(Find<QLabel>(*c, "imgPreview")->isVisible(), k.preview);
        EXPECT_EQ(Find<QLabel>(*c, "lblimagesize")->isVisible(), k.preview);
        EXPECT_EQ(Find<QFrame>(*c, "Image1")->isVisible(), k.preview);
        EXPECT_EQ(Find<QPushButton>(*c, "CmdPreview")->isVisible(), k.previewButton);
        EXPECT_EQ(Find<QCheckBox>(*c, "Check1")->isVisible(), k.autoBox);
        EXPECT_EQ(Find<QGroupBox>(*c, "Frame1")->isVisible(), k.tiling);
        EXPECT_EQ(Find<QComboBox>(*c, "Combo1")->isVisible(), k.typeList);
        EXPECT_EQ(Find<QLabel>(*c, "Label5")->isVisible(), k.typeList);
        EXPECT_EQ(Find<QLineEdit>(*c, "Text1")->isVisible(), k.nameBox);
        EXPECT_EQ(Find<QListWidget>(*c, "File1")->isEnabled(), k.fileList);
        EXPECT_EQ(Find<QListWidget>(*c, "File1")->selectionMode(),
                  k.mode == 1 ? QAbstractItemView::ExtendedSelection
                              : QAbstractItemView::SingleSelection);
        EXPECT_EQ(Find<QComboBox>(*c, "Combo1")->count(), OfferedFileTypeRows(k.mode));
        // Help passes the mode's context number to the ShowHelp callback, which records it in
        // helps.
        c->Help();
        EXPECT_EQ(helps.last(), ChooserHelpContext(k.mode));
    }
}

TEST_F(FileChooserTest, SeveralFilesGiveTheFolderAndTabSeparatedNames) {
    auto c = Open(ChooserModes::AddImages);
    // The names are selected out of order, but the name box and the result list them in the list's
    // order.
    Select(*c, {"c.jpg", "a.bmp", "b.gif"});
    EXPECT_EQ(Find<QLineEdit>(*c, "Text1")->text(), "a.bmp\tb.gif\tc.jpg");
    c->Ok();
    EXPECT_EQ(c->result(), QDialog::Accepted);
    // The result is the folder, a slash, and the names joined by tabs. Only the first name carries
    // the folder.
    EXPECT_EQ(p.ChooserResult, pics + "/a.bmp\tb.gif\tc.jpg");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FileChooserTest, DoubleClickChoosesThatOneFile) {
    auto c = Open(ChooserModes::AddImages);
    Select(*c, {"a.bmp", "c.jpg"});
    // A double click chooses only the current item, which is the last one selected (c.jpg), and
    // ignores the rest of the selection.
    c->FileListChosen();
    EXPECT_EQ(p.ChooserResult, pics + "/c.jpg");
}

TEST_F(FileChooserTest, TypedPatternWithEnterIsRefusedAndFiltersNothing) {
    auto c = Open(ChooserModes::AddImages);
    auto* name = Find<QLineEdit>(*c, "Text1");
    name->setText("*.jpg");
    // A wildcard typed with Enter is neither accepted nor applied as a filter. The pattern stays
    // at the mode's first table row, and all four files remain listed.
    Key(name, Qt::Key_Return);
    EXPECT_EQ(messages, QStringList({"No valid filename selected"}));
    EXPECT_TRUE(p.ChooserResult.isEmpty());
    EXPECT_NE(c->result(), QDialog::Accepted);
    EXPECT_EQ(c->filePattern(), FileTypeTable(ChooserModes::AddImages)[0].Pattern);
    EXPECT_EQ(Find<QListWidget>(*c, "File1")->count(), 4);
}

TEST_F(FileChooserTest, EmptyNameBoxGivesTheFolderAndASeparator) {
    auto c = Open(ChooserModes::OpenQueue);
    Find<QLineEdit>(*c, "Text1")->clear();
    // With an empty name box, OK returns the folder followed by a trailing separator.
    c->Ok();
    EXPECT_EQ(p.ChooserResult, c->folder() + "/");
}

TEST_F(FileChooserTest, CancelAndEscapeLeaveNothingChosen) {
    auto c = Open(ChooserModes::AddImages);
    Select(*c, {"a.bmp"});
    c->Cancel();
    EXPECT_EQ(c->result(), QDialog::Rejected);
    EXPECT_TRUE(p.ChooserResult.isEmpty());

    auto e = Open(ChooserModes::OpenQueue);
    e->show();
    // Escape closes the shown dialog without recording a result.
    Key(e.get(), Qt::Key_Escape);
    EXPECT_FALSE(e->isVisible());
    EXPECT_TRUE(p.ChooserResult.isEmpty());
}

TEST_F(FileChooserTest, FileTypeAndFolderChangesRefilter) {
    auto c = Open(ChooserModes::AddImages);
    auto* list = Find<QListWidget>(*c, "File1");
    auto* name = Find<QLineEdit>(*c, "Text1");
    // The combo index is set first and FileTypeClicked is then called directly, mirroring a user's
    // pick. The name box then shows that row's pattern.
    Find<QComboBox>(*c, "Combo1")->setCurrentIndex(6);
    c->FileTypeClicked(6); // "*.JPG" finds both spellings
    EXPECT_EQ(Items(list), QStringList({"c.jpg", "IMG_1.JPG"}));
    EXPECT_EQ(name->text(), "*.JPG");
    EXPECT_FALSE(p.UiBusy);

    // Changing the folder keeps the current pattern. The sub folder holds no JPG files, so the
    // list is empty, and Label3's tooltip carries the full path.
    ASSERT_TRUE(c->ChangeFolder(pics + "/sub"));
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(name->text(), "*.JPG");
    EXPECT_TRUE(Find<QLabel>(*c, "Label3")->toolTip().endsWith("/pics/sub"));

    // While another operation runs, a type click does nothing.
    p.UiBusy = true;
    // While UiBusy is set, FileTypeClicked returns early, so the pattern stays "*.JPG".
    c->FileTypeClicked(1);
    EXPECT_EQ(c->filePattern(), "*.JPG");
    p.UiBusy = false;
}

TEST_F(FileChooserTest, TilingFrameStartsAtTheQueueDefault) {
    // DefaultTiled decides which radio button starts checked. The start state and each later click
    // are written straight into p.TilingChoice.
    options.DefaultTiled = true;
    auto c = Open(ChooserModes::AddImages);
    EXPECT_TRUE(Find<QRadioButton>(*c, "Option1")->isChecked());
    EXPECT_EQ(p.TilingChoice, Tiling::Tiled);
    Find<QRadioButton>(*c, "Option2")->click();
    EXPECT_EQ(p.TilingChoice, Tiling::Single);

    options.DefaultTiled = false;
    auto d = Open(ChooserModes::AddImages);
    EXPECT_TRUE(Find<QRadioButton>(*d, "Option2")->isChecked());
    EXPECT_EQ(p.TilingChoice, Tiling::Single);
}

TEST_F(FileChooserTest, PreviewShowsSizeColoursAndA1320TwipLongSide) {
    auto c = Open(ChooserModes::AddImages);
    auto* size = Find<QLabel>(*c, "lblimagesize");
    auto* pic = Find<QLabel>(*c, "imgPreview");

    // A selection alone does not preview while Auto Preview is off. PreviewFile must be called.
    Select(*c, {"a.bmp"}); // 64 x 64, 24-bit
    EXPECT_TRUE(size->text().isEmpty()) << "no preview without Auto Preview";
    c->PreviewFile();
    // 16777216 colours is 2^24, the count for a 24-bit image.
    EXPECT_EQ(size->text(), "64x64x16777216 Colors");
    EXPECT_EQ(pic->geometry(), QRect(1, 1, 88, 88)); // 1320 twips square in a 1344 area
    EXPECT_FALSE(pic->pixmap().isNull());

    Select(*c, {"c.jpg"}); // 120 x 60: the name box change resets the picture first
    EXPECT_TRUE(size->text().isEmpty());
    c->PreviewFile();
    EXPECT_EQ(size->text(), "120x60x16777216 Colors");
    // The 120 x 60 image scales to 88 x 44, keeping the long side at 88 pixels. It is centred
    // vertically: (88 - 44) / 2 = 22, plus the 1-pixel inset, gives y = 23.
    EXPECT_EQ(pic->geometry(), QRect(1, 23, 88, 44));

    Select(*c, {"b.gif"});
    c->PreviewFile();
    // The palette GIF reports 2^8 = 256 colours rather than a 24-bit count.
    EXPECT_EQ(size->text(), "30x20x256 Colors");
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(p.ChooserResult, "") << "a preview never chooses";
}

TEST_F(FileChooserTest, BrokenImageShowsTheFileError) {
    tmp.write("pics/broken.png", "not a png");
    auto c = Open(ChooserModes::AddImages);
    Select(*c, {"broken.png"});
    // A file that fails to decode goes to ShowFileError as "code path", and the size label stays
    // empty.
    c->PreviewFile();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].endsWith(pics + "/broken.png"));
    EXPECT_TRUE(Find<QLabel>(*c, "lblimagesize")->text().isEmpty());
}

TEST_F(FileChooserTest, AutoPreviewIsSavedAndPreviewsAtOnce) {
    auto c = Open(ChooserModes::AddImages);
    Select(*c, {"a.bmp"});
    ASSERT_FALSE(c->previewHeld());
    // Clicking the box saves the setting at once, as the text "True" or "False" under the
    // program's settings section, and previews the current selection immediately.
    Find<QCheckBox>(*c, "Check1")->click();
    EXPECT_TRUE(p.AutoPreview);
    EXPECT_EQ(store.Read(p.SettingsSection, "AutoPreview", ""), "True");
    EXPECT_TRUE(c->previewHeld());
    EXPECT_EQ(Find<QLabel>(*c, "lblimagesize")->text(), "64x64x16777216 Colors");

    // With the box checked, a click previews.
    Select(*c, {"c.jpg"});
    EXPECT_EQ(Find<QLabel>(*c, "lblimagesize")->text(), "120x60x16777216 Colors");

    Find<QCheckBox>(*c, "Check1")->click();
    EXPECT_FALSE(p.AutoPreview);
    EXPECT_EQ(store.Read(p.SettingsSection, "AutoPreview", ""), "False");

    // The next chooser opens with the box as it was left.
    p.AutoPreview = true;
    auto d = Open(ChooserModes::AddImages);
    EXPECT_TRUE(Find<QCheckBox>(*d, "Check1")->isChecked());
}

TEST_F(FileChooserTest, SoundModePlaysOnEveryClick) {
    p.SoundPath = pics;
    p.AutoPreview = false;
    // Sound mode starts in p.SoundPath and lists only the .wav file. Each selection click passes
    // the full path to PlaySound.
    auto c = Open(ChooserModes::SoundFile);
    EXPECT_EQ(c->folder(), pics);
    EXPECT_EQ(Items(Find<QListWidget>(*c, "File1")), QStringList({"ding.wav"}));
    Select(*c, {"ding.wav"});
    EXPECT_EQ(sounds, QStringList({pics + "/ding.wav"}));
    EXPECT_EQ(Find<QLineEdit>(*c, "Text1")->text(), "ding.wav");
    c->Ok();
    EXPECT_EQ(p.ChooserResult, pics + "/ding.wav");
}

TEST_F(FileChooserTest, OpenQueueStartsAtTheCurrentQueue) {
    tmp.write("pics/beach.qu2", "q");
    tmp.write("pics/old.QUE", "q");
    // Open Queue starts in the current queue's folder with its name in the name box. Both the .qu2
    // and upper-case .QUE extensions are listed.
    p.QueueName = pics + "/beach.qu2";
    auto c = Open(ChooserModes::OpenQueue);
    EXPECT_EQ(c->folder(), pics);
    EXPECT_EQ(Find<QLineEdit>(*c, "Text1")->text(), "beach.qu2");
    EXPECT_EQ(Items(Find<QListWidget>(*c, "File1")), QStringList({"beach.qu2", "old.QUE"}));
    c->Ok();
    EXPECT_EQ(p.ChooserResult, pics + "/beach.qu2");
}

TEST_F(FileChooserTest, RelinkHandsBackTheFolder) {
    // The trailing slash on the relink folder is dropped in folder().
    options.RelinkFolder = pics + "/sub/";
    auto c = Open(ChooserModes::RelinkFolder);
    EXPECT_EQ(c->folder(), pics + "/sub");
    c->ChangeFolder(pics);
    c->Ok();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(p.ChooserResult.startsWith(pics + "/"));
    // After the folder and its slash, the result holds no further slash, so it names a single
    // entry directly inside pics.
    EXPECT_EQ(p.ChooserResult.mid(pics.size() + 1).indexOf('/'), -1);
}

TEST_F(FileChooserTest, MissingStartFolderOpensSomewhereReal) {
    options.AddFolder = tmp.file("gone/");
    auto c = Open(ChooserModes::AddImages);
    EXPECT_TRUE(QFileInfo(c->folder()).isDir());
}

TEST_F(FileChooserTest, AddModeRemembersTheListPosition) {
    // Eighty names padded to three digits (p000 to p079) give a list long enough to scroll.
    for (int i = 0; i < 80; ++i)
        tmp.write(QStringLiteral("pics/sub/p%1.png").arg(i, 3, 10, QChar('0')), "x");
    options.AddFolder = pics + "/sub";
    p.ChooserListTop = 0;
    {
        auto c = Open(ChooserModes::AddImages);
        c->show();
        // Layout and scrolling need the events that show() posts to be processed before the top
        // row can be read or set.
        QApplication::processEvents();
        auto* list = Find<QListWidget>(*c, "File1");
        list->scrollToItem(list->item(40), QAbstractItemView::PositionAtTop);
        // On Cancel, Add mode records the list's top visible row in p.ChooserListTop, and the next
        // Add chooser scrolls back to it.
        c->Cancel();
    }
    EXPECT_EQ(p.ChooserListTop, 40);
    auto d = Open(ChooserModes::AddImages);
    d->show();
    QApplication::processEvents();
    auto* list = Find<QListWidget>(*d, "File1");
    // The item at point (1,1) of the viewport is the topmost visible row.
    EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), 40);

    // Other modes leave it alone.
    auto e = Open(ChooserModes::OpenQueue);
    e->Cancel();
    EXPECT_EQ(p.ChooserListTop, 40);
}

TEST_F(FileChooserTest, ShowChooserRunsModallyAndReportsTheChoice) {
    p.QueueName = pics + "/beach.qu2";
    // ShowChooser runs the dialog modally. A zero-delay timer fires inside that modal loop, finds
    // the dialog as the active modal widget, and accepts it. An ASSERT in the lambda returns only
    // from the lambda.
    QTimer::singleShot(0, [] {
        auto* c = qobject_cast<FileChooser*>(QApplication::activeModalWidget());
        ASSERT_NE(c, nullptr);
        c->Ok();
    });
    // Save Queue proposes the current queue path even though no file exists there, and ShowChooser
    // returns true when the dialog is accepted.
    EXPECT_TRUE(ShowChooser(p, store, ChooserModes::SaveQueue, nullptr, options));
    EXPECT_EQ(p.ChooserMode, ChooserModes::SaveQueue);
    EXPECT_EQ(p.ChooserResult, pics + "/beach.qu2");

    QTimer::singleShot(0, [] {
        auto* c = qobject_cast<FileChooser*>(QApplication::activeModalWidget());
        ASSERT_NE(c, nullptr);
        c->Cancel();
    });
    EXPECT_FALSE(ShowChooser(p, store, ChooserModes::OpenQueue, nullptr, options));
}

TEST_F(FileChooserTest, EnterAndDoubleClickInTheLists) {
    auto c = Open(ChooserModes::AddImages);
    auto* dirs = Find<QTreeWidget>(*c, "Dir1");
    // Enter opens the highlighted folder.
    QTreeWidgetItem* sub = dirs->findItems("sub", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(sub, nullptr);
    dirs->setCurrentItem(sub);
    // Return on the folder tree opens the highlighted folder and does not accept the dialog.
    Key(dirs, Qt::Key_Return);
    EXPECT_EQ(c->folder(), pics + "/sub");
    EXPECT_TRUE(p.ChooserResult.isEmpty()) << "Enter in the folder list is not OK";

    // A double click on a folder of the chain goes back up.
    QTreeWidgetItem* up = dirs->findItems("pics", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(up, nullptr);
    // The double-click signal is emitted directly. processEvents then runs any queued handling
    // before the folder is checked.
    emit dirs->itemDoubleClicked(up, 0);
    QApplication::processEvents();
    EXPECT_EQ(c->folder(), pics);

    // Enter in the file list chooses its current file.
    auto* files = Find<QListWidget>(*c, "File1");
    files->setCurrentRow(2);
    // Return in the file list chooses the current row. Row 2 is c.jpg.
    Key(files, Qt::Key_Return);
    EXPECT_EQ(p.ChooserResult, pics + "/c.jpg");
}

TEST_F(FileChooserTest, OptionsComeFromTheOpenQueue) {
    QueueHeader h;
    h.AddFolder = pics + "/   ";
    h.RelinkFolder = pics + "/sub/";
    h.DefaultTiled = -1;
    // The trailing spaces after the add folder's slash are trimmed, and a DefaultTiled of -1
    // becomes true.
    const ChooserOptions o = ChooserOptionsFor(h);
    EXPECT_EQ(o.AddFolder, pics + "/");
    EXPECT_EQ(o.RelinkFolder, pics + "/sub/");
    EXPECT_TRUE(o.DefaultTiled);
}

// Each case selects through real key or mouse input rather than FileListClicked. This shows that
// the name box is updated from the list's own selection changes.
TEST_F(FileChooserTest, NameBoxFollowsTheSelectionHoweverItIsMade) {
    const QString all = "a.bmp\tb.gif\tc.jpg\tIMG_1.JPG";
    const struct {
        const char* how;
        std::function<void(QListWidget*)> select;
        QString names;
    } cases[] = {
        {"Home, then Shift+End",
         [](QListWidget* l) {
             QTest::keyClick(l, Qt::Key_Home);
             QTest::keyClick(l, Qt::Key_End, Qt::ShiftModifier);
         },
         all},
        {"Shift+Down twice from the top",
         [](QListWidget* l) {
             QTest::keyClick(l, Qt::Key_Home);
             QTest::keyClick(l, Qt::Key_Down, Qt::ShiftModifier);
             QTest::keyClick(l, Qt::Key_Down, Qt::ShiftModifier);
         },
         "a.bmp\tb.gif\tc.jpg"},
        {"Ctrl+A", [](QListWidget* l) { QTest::keyClick(l, Qt::Key_A, Qt::ControlModifier); }, all},
        {"a click, then Ctrl+click",
         [](QListWidget* l) {
             QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                               l->visualItemRect(l->item(1)).center());
             QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::ControlModifier,
                               l->visualItemRect(l->item(3)).center());
         },
         "b.gif\tIMG_1.JPG"},
        {"a click, then Shift+click",
         [](QListWidget* l) {
             QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                               l->visualItemRect(l->item(0)).center());
             QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                               l->visualItemRect(l->item(2)).center());
         },
         "a.bmp\tb.gif\tc.jpg"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.how);
        auto c = Open(ChooserModes::AddImages);
        c->show();
        auto* list = Find<QListWidget>(*c, "File1");
        list->setFocus();
        k.select(list);
        // processEvents lets any queued selection signals reach the name box before it is checked.
        QApplication::processEvents();
        EXPECT_EQ(Find<QLineEdit>(*c, "Text1")->text(), k.names);
        c->Ok();
        EXPECT_EQ(p.ChooserResult, pics + "/" + k.names);
    }
}

TEST_F(FileChooserTest, AFolderTypedInTheNameBoxOpensThere) {
    for (ChooserModes::Mode mode : {ChooserModes::AddImages, ChooserModes::OpenQueue,
                                    ChooserModes::SaveQueue, ChooserModes::SoundFile}) {
        SCOPED_TRACE(mode);
        auto c = Open(mode);
        ASSERT_TRUE(c->ChangeFolder(pics));
        auto* name = Find<QLineEdit>(*c, "Text1");
        // A name in the folder, a path from the root, and the way back up.
        const struct {
            QString typed;
            QString opens;
        } steps[] = {{"sub", pics + "/sub"}, {pics, pics}, {"sub/", pics + "/sub"}, {"..", pics}};
        for (const auto& s : steps) {
            name->setText(s.typed);
            Key(name, Qt::Key_Return);
            EXPECT_EQ(c->folder(), s.opens) << s.typed.toStdString();
            EXPECT_NE(c->result(), QDialog::Accepted);
            EXPECT_TRUE(p.ChooserResult.isEmpty());
            EXPECT_EQ(name->text(), FileTypeTable(mode)[0].Pattern);
        }
        EXPECT_TRUE(messages.isEmpty());
        // A file's name is still chosen.
        name->setText(mode == 11 ? "ding.wav" : "c.jpg");
        Key(name, Qt::Key_Return);
        EXPECT_EQ(c->result(), QDialog::Accepted);
    }
}

TEST_F(FileChooserTest, AWholeLargeFolderSelectedAtOnceIsChosenWhole) {
    // More names than a line edit holds by default (32767 characters).
    const QString many = tmp.file("many");
    QDir().mkpath(many);
    QStringList names;
    for (int i = 0; i < 1400; ++i) {
        // Each name is 27 characters. With a tab between each pair, 1400 names give 28 × 1400 − 1
        // = 39199 characters, above the limit.
        const QString name = QString("holiday_photograph_%1.jpg").arg(i, 4, 10, QChar('0'));
        QFile f(many + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        names << name;
    }
    const QString joined = names.join('\t');
    ASSERT_GT(joined.size(), 32767);
    auto c = Open(ChooserModes::AddImages);
    ASSERT_TRUE(c->ChangeFolder(many));
    auto* list = Find<QListWidget>(*c, "File1");
    c->show();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    // The name box must hold the whole joined string. Truncating it at the line edit's default
    // maximum length would cut the result that follows.
    EXPECT_EQ(Find<QLineEdit>(*c, "Text1")->text(), joined);
    c->Ok();
    EXPECT_EQ(p.ChooserResult, many + "/" + joined);
}
