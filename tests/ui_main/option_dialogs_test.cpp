// The option dialogs' windows: control names and captions, the enabled
// states following the person's clicks, typed text reaching the form, and
// the ways out each dialog has.
#include "engine/FolderDialog.h"
#include "engine/GammaDialog.h"
#include "engine/OriginDialogs.h"
#include "engine/ResizeDialogs.h"
#include "engine/SoundDialog.h"
#include "queue/QueueTestKit.h"
#include "ui/main/OptionDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>
#include <memory>

using namespace muralo;
using muralo::test::QueueKit;

namespace {

// Looks up a child by object name and type; when none matches it records a non-fatal failure
// carrying the name and returns null, so the test goes on and reports every missing control.
template <typename T> T* Child(QWidget* d, const char* name) {
    T* w = d->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// sendEvent delivers the key press at once, so the dialog has handled Esc before the next line
// checks its visibility; no key release is sent.
void PressEsc(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Buttons are tried before labels, so a name used by both gives the button's text; the "<missing>"
// text makes a failed lookup show up as a readable mismatch.
QString Caption(QWidget* d, const char* name) {
    if (auto* b = d->findChild<QAbstractButton*>(QString::fromLatin1(name))) return b->text();
    if (auto* l = d->findChild<QLabel*>(QString::fromLatin1(name))) return l->text();
    return QStringLiteral("<missing>");
}

// Each kit sets an 800 x 600 screen and makes an empty queue file "q.qu2" before any dialog is
// built.
struct DialogKit : QueueKit {
    DialogKit() {
        p.ScreenWidth = 800;
        p.ScreenHeight = 600;
        MakeQueue(file("q.qu2"), {});
    }
    // Every number the dialog's help callback receives, in the order the calls came.
    std::vector<int> helps;
    // The dialog has no parent, so the unique_ptr alone owns it and deletes it when the test ends;
    // the help callback appends its number to helps.
    std::unique_ptr<QDialog> make(DialogForm& f) {
        return std::unique_ptr<QDialog>(
            MakeOptionDialog(f, nullptr, [this](int n) { helps.push_back(n); }));
    }
};

} // namespace

// SmallMethod 0 and SmallTarget 1 are the state before the person clicks.
TEST(OptionDialogWindows, DefaultResizeHasItsControlsAndGreysOutAColumnForNone) {
    DialogKit k;
    k.queue.Header.SmallMethod = 0;
    k.queue.Header.SmallTarget = 1;
    ResizeDefaultsForm form(k.c);
    auto d = k.make(form);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->objectName(), QStringLiteral("ToStretch"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Choose a Default Resizing Method"));
    // No close box in the title bar, which agrees with Esc being ignored below.
    EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
    const std::pair<const char*, const char*> captions[] = {
        {"Label3(0)", "Resize Images Smaller Than"},
        {"Label3(1)", "Resize Images Larger Than"},
        {"Label3(2)", "Threshhold"},
        {"Option1(2)", "None"},
        {"Option2(1)", "Fixed Size:"},
        {"Option4(0)", "Screen Size"},
        {"Option3(1)", "Stretch"},
        {"Label4(2)", "Width x Height"},
        {"Command1", "OK"},
        {"Command2", "Help"}};
    for (auto [name, text] : captions)
        EXPECT_EQ(Caption(d.get(), name), QString::fromLatin1(text)) << name;
    // OK is the default button, so Enter presses it.
    EXPECT_TRUE(Child<QPushButton>(d.get(), "Command1")->isDefault());

    auto* small0 = Child<QLineEdit>(d.get(), "Text1(0)");
    EXPECT_TRUE(small0->isEnabled());
    // Clicking "None" in the small column stores method 2 and disables that column's size field
    // and Fixed Size option, while Screen Size stays enabled.
    Child<QRadioButton>(d.get(), "Option1(2)")->click();
    EXPECT_EQ(k.queue.Header.SmallMethod, 2);
    EXPECT_FALSE(small0->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(d.get(), "Option2(0)")->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(d.get(), "Option4(0)")->isEnabled());
    // Choosing another method in the same column enables the size field again.
    Child<QRadioButton>(d.get(), "Option1(1)")->click();
    EXPECT_TRUE(small0->isEnabled());

    // setText alone updates the form, so the form follows text changes rather than waiting for
    // editing to finish.
    small0->setText(QStringLiteral("2000"));
    EXPECT_EQ(form.Text1[0], QStringLiteral("2000"));
    // The Help button passes 8 to the help callback.
    Child<QPushButton>(d.get(), "Command2")->click();
    EXPECT_EQ(k.helps, std::vector<int>{8});
    // Esc is no way out of a dialog that closes by OK alone.
    d->show();
    PressEsc(d.get());
    EXPECT_TRUE(d->isVisible());
    Child<QPushButton>(d.get(), "Command1")->click();
    EXPECT_FALSE(d->isVisible());
}

// The image form is filled from the entry: FixedWidth 640 appears in the first size field.
TEST(OptionDialogWindows, ImageResizeOffersUseDefaultAndItsFields) {
    DialogKit k;
    ImageEntry e;
    e.ResizeMethod = 0;
    e.ResizeTarget = 1;
    e.FixedWidth = 640;
    ImageResizeForm form(e);
    auto d = k.make(form);
    EXPECT_EQ(d->objectName(), QStringLiteral("imgResize"));
    EXPECT_EQ(Caption(d.get(), "Option1(3)"), QStringLiteral("Use Default"));
    EXPECT_EQ(Caption(d.get(), "Label3"), QStringLiteral("Resize to:"));
    EXPECT_EQ(Child<QLineEdit>(d.get(), "Text1(0)")->text(), QStringLiteral("640"));
    // "Use Default" stores 3 in the form and disables the image's own size fields and options.
    Child<QRadioButton>(d.get(), "Option1(3)")->click();
    EXPECT_EQ(form.Option1, 3);
    EXPECT_FALSE(Child<QLineEdit>(d.get(), "Text1(1)")->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(d.get(), "Option2(1)")->isEnabled());
}

// Command1(0) accepts and keeps the typed origin; Esc closes the second dialog without accepting.
TEST(OptionDialogWindows, OriginsOkAndCancel) {
    DialogKit k;
    OriginsForm form(k.p);
    auto d = k.make(form);
    EXPECT_EQ(d->objectName(), QStringLiteral("Form5"));
    EXPECT_EQ(Caption(d.get(), "Command1(1)"), QStringLiteral("Cancel"));
    EXPECT_TRUE(Caption(d.get(), "Label1").contains(QStringLiteral("\"default\" position")));
    Child<QLineEdit>(d.get(), "Text1(1)")->setText(QStringLiteral("40000"));
    Child<QPushButton>(d.get(), "Command1(0)")->click();
    EXPECT_TRUE(form.Accepted);
    EXPECT_EQ(form.Text1[1], QStringLiteral("40000"));

    OriginsForm cancelled(k.p);
    auto d2 = k.make(cancelled);
    d2->show();
    PressEsc(d2.get());
    EXPECT_FALSE(d2->isVisible());
    EXPECT_FALSE(cancelled.Accepted);
}

// Open(1) must succeed before the dialog is built; show() comes first because a child of a window
// never shown always reports isVisible() false, which would make the visibility checks
// meaningless.
TEST(OptionDialogWindows, SoundShowsTheModesControlsAndTheChooserButtonFollowsTheOptions) {
    DialogKit k;
    SoundForm form(k.c);
    ASSERT_TRUE(form.Open(1));
    auto d = k.make(form);
    d->show();
    EXPECT_EQ(d->objectName(), QStringLiteral("SoundForm"));
    EXPECT_TRUE(d->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Caption(d.get(), "Option1(2)"), QStringLiteral("Use  a different sound..."));
    EXPECT_FALSE(Child<QRadioButton>(d.get(), "Option1(2)")->isVisible());
    EXPECT_FALSE(Child<QLabel>(d.get(), "Label1(1)")->isVisible());
    EXPECT_EQ(Caption(d.get(), "Label2(0)"), QStringLiteral("(None)"));
    auto* choose = Child<QPushButton>(d.get(), "Command1");
    EXPECT_TRUE(choose->isVisible());
    // Choosing "None" hides the chooser button.
    Child<QRadioButton>(d.get(), "Option1(1)")->click();
    EXPECT_FALSE(choose->isVisible());
    Child<QPushButton>(d.get(), "Command2")->click();
    EXPECT_TRUE(form.Accepted);
}

// InstallCalibrationPicture must succeed first; the check samples pixel (60, 60), the centre of
// the 120 x 120 picture.
TEST(OptionDialogWindows, GammaSliderMovesTheValueAndThePicture) {
    DialogKit k;
    ASSERT_TRUE(InstallCalibrationPicture(k.p));
    GammaForm form(k.c);
    auto d = k.make(form);
    EXPECT_EQ(d->objectName(), QStringLiteral("GammaCorr"));
    auto* slider = Child<QSlider>(d.get(), "Slider1");
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 199);
    auto* text = Child<QLineEdit>(d.get(), "Text1");
    EXPECT_FALSE(text->isEnabled());
    auto* picture = Child<QLabel>(d.get(), "PicBuf1(0)");
    EXPECT_EQ(picture->size(), QSize(120, 120));
    const QRgb before = picture->pixmap().toImage().pixel(60, 60);
    // Moving the slider to 150 puts "1.50" in the disabled text field and repaints the picture, so
    // its centre pixel changes.
    slider->setValue(150);
    EXPECT_EQ(text->text(), QStringLiteral("1.50"));
    EXPECT_NE(picture->pixmap().toImage().pixel(60, 60), before);
    Child<QPushButton>(d.get(), "Command4")->click();
    EXPECT_EQ(k.helps, std::vector<int>{24});
}

// The folder stands on a line of its own inside Label1's text.
TEST(OptionDialogWindows, TempFolderShowsTheFolderAndClosesByOkAlone) {
    DialogKit k;
    k.p.TempFolder = QStringLiteral("/var/tmp");
    TempFolderForm form(k.p);
    auto d = k.make(form);
    EXPECT_EQ(d->objectName(), QStringLiteral("NewFolder"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Temporary Wallpaper Directory"));
    EXPECT_TRUE(Caption(d.get(), "Label1").contains(QStringLiteral("\n/var/tmp\n")));
    EXPECT_EQ(Caption(d.get(), "Command1"), QStringLiteral("Change"));
    d->show();
    PressEsc(d.get());
    EXPECT_TRUE(d->isVisible());
}

// The dialogs without a close box may still get one from the window
// manager: a close from outside cancels them, OK never counts as that.
TEST(OptionDialogWindows, ACloseFromOutsideCancelsTheDialogsThatCloseByOkAlone) {
    // One kit serves all three forms; each form is checked for OK and then for an outside close.
    DialogKit k;
    ImageEntry e;
    k.p.TempFolder = QStringLiteral("/var/tmp");
    ResizeDefaultsForm defaults(k.c);
    ImageResizeForm image(e);
    TempFolderForm folder(k.p);
    // The folder dialog's OK is Command2, because its Command1 is "Change".
    const std::pair<DialogForm*, const char*> dialogs[] = {
        {&defaults, "Command1"}, {&image, "Command1"}, {&folder, "Command2"}};
    // OK comes first for each form, so Cancelled is read before close() could set it; close()
    // returning true means the close was accepted, with a Rejected result and Cancelled set.
    for (auto [form, ok] : dialogs) {
        auto d = k.make(*form);
        ASSERT_TRUE(d);
        SCOPED_TRACE(d->objectName().toStdString());
        d->show();
        Child<QPushButton>(d.get(), ok)->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_FALSE(form->Cancelled);
        d->show();
        EXPECT_TRUE(d->close());
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Rejected);
        EXPECT_TRUE(form->Cancelled);
    }
}
