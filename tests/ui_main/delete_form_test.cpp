// The delete dialog: its controls, the several-images form, and the choice
// each way out gives.

#include "ui/main/DeleteForm.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace muralo;

namespace {

// Uses EXPECT_NE because ASSERT_NE only works in a function that returns void; a missing child is
// recorded with its name, and the null pointer is still handed back to the caller.
template <typename W> W* Find(QWidget& form, const char* name) {
    W* w = form.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// DeleteForm(false) is the form for a single image.
TEST(DeleteForm, ControlsOfOneImage) {
    DeleteForm form(false);
    EXPECT_EQ(form.objectName(), "DeleteForm");
    EXPECT_EQ(form.windowTitle(), "Delete Wallpaper");
    EXPECT_TRUE(form.isModal());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Find<QGroupBox>(form, "Frame1")->title(), "Delete Wallpaper File");
    auto* only = Find<QRadioButton>(form, "Option1(0)");
    auto* disk = Find<QRadioButton>(form, "Option1(1)");
    EXPECT_EQ(only->text(), "From Queue Only");
    EXPECT_EQ(disk->text(), "From Queue and Disk");
    EXPECT_TRUE(only->isChecked());
    EXPECT_FALSE(disk->isChecked());
    auto* ok = Find<QPushButton>(form, "Command1");
    EXPECT_EQ(ok->text(), "&OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(Find<QPushButton>(form, "Command2")->text(), "Ca&ncel");
    form.show();
    // Every widget reports isVisible false until its window is shown, so Label2 is checked after
    // show(); only then does "not visible" mean the form hid it.
    EXPECT_FALSE(Find<QLabel>(form, "Label2")->isVisible());
}

// Passing true switches the form to several images: Label2 appears with its text, and the frame
// title changes to the plural.
TEST(DeleteForm, SeveralImagesSelected) {
    DeleteForm form(true);
    form.show();
    auto* label = Find<QLabel>(form, "Label2");
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), "Multiple files selected");
    EXPECT_EQ(Find<QGroupBox>(form, "Frame1")->title(), "Delete Wallpapers");
}

// Each case covers one way out of the dialog and the DeleteChoice that way must leave behind.
TEST(DeleteForm, ChoiceOfEachWayOut) {
    struct Case {
        const char* name;
        std::function<void(DeleteForm&)> act;
        DeleteChoice choice;
    } cases[] = {
        {"OK as it opens", [](DeleteForm& f) { Find<QPushButton>(f, "Command1")->click(); },
         DeleteChoice::FromQueue},
        {"OK with the disk too",
         [](DeleteForm& f) {
             // The disk option only counts when OK follows; in the "Cancel" case the same click
             // shows that cancelling discards it.
             Find<QRadioButton>(f, "Option1(1)")->click();
             Find<QPushButton>(f, "Command1")->click();
         },
         DeleteChoice::FromQueueAndDisk},
        {"Enter takes the default button",
         [](DeleteForm& f) {
             // Return is sent to the form itself, not to a button, so the choice comes from
             // whichever button the dialog holds as default (Command1).
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(&f, &key);
         },
         DeleteChoice::FromQueue},
        {"Cancel",
         [](DeleteForm& f) {
             Find<QRadioButton>(f, "Option1(1)")->click();
             Find<QPushButton>(f, "Command2")->click();
         },
         DeleteChoice::Cancelled},
        {"Esc",
         [](DeleteForm& f) {
             // Escape on a QDialog takes the reject path, which gives the same result as Cancel.
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&f, &key);
         },
         DeleteChoice::Cancelled},
    };
    for (const auto& cs : cases) {
        // A new form per case, so a radio clicked in one case cannot carry into the next.
        DeleteForm form(false);
        form.show();
        cs.act(form);
        // Every way out also hides the form, not just records a choice.
        EXPECT_FALSE(form.isVisible()) << cs.name << ": the dialog closes";
        EXPECT_EQ(form.Choice(), cs.choice) << cs.name;
    }
}

// Ask runs its own modal loop and does not return until the form closes; the zero-delay single
// shot fires inside that loop, where the form is the active modal widget.
TEST(DeleteForm, AskRunsModallyAndReturnsTheChoice) {
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<DeleteForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Find<QRadioButton>(*form, "Option1(1)")->click();
        Find<QPushButton>(*form, "Command1")->click();
    });
    EXPECT_EQ(DeleteForm::Ask(true), DeleteChoice::FromQueueAndDisk);
}

} // namespace

namespace {

TEST(DeleteForm, AsksForNoMaximisingNoCloseBoxAndRoomForItsTitle) {
    // Both variants are checked, because the flags, fixed size and minimum width must hold
    // whatever title the form shows.
    for (bool several : {false, true}) {
        DeleteForm form(several);
        const Qt::WindowFlags f = form.windowFlags();
        EXPECT_TRUE(f & Qt::CustomizeWindowHint);
        EXPECT_TRUE(f & Qt::WindowTitleHint);
        EXPECT_FALSE(f & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
        // A fixed size: nothing for a maximise button to do.
        EXPECT_EQ(form.minimumSize(), form.maximumSize());
        // The title is measured in the bold application font; for example, a title 120 px wide
        // with a 16 px line height needs a minimum width of at least 120 + 3 × 16 = 168.
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GE(form.minimumWidth(), QFontMetrics(bold).horizontalAdvance(form.windowTitle()) +
                                           3 * QFontMetrics(bold).height());
    }
}

} // namespace
