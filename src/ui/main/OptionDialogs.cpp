/*
 * Builds the Qt dialogs for six option forms: default resizing, per-image resizing, origins,
 * sound, temporary folder and gamma. The state lives in the form object, not in the widgets: each
 * text edit is written straight into the form, option clicks go through the form's Choose, and the
 * widgets' enabled or visible states are then read back from the form. Shared helpers give every
 * widget an object name such as "Text1(0)". ShowOptionDialog picks the builder by the form's
 * dynamic type, runs the dialog modally and deletes it, so the caller reads the outcome from the
 * form's fields.
 */
#include "ui/main/OptionDialogs.h"

#include "desktop/WindowButtons.h"
#include "engine/FolderDialog.h"
#include "engine/GammaDialog.h"
#include "engine/OriginDialogs.h"
#include "engine/ResizeDialogs.h"
#include "engine/SoundDialog.h"
#include "ui/main/MainWindow.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>
#include <utility>

namespace muralo {

namespace {

// Builds indexed object names, for example Indexed("Text1", 2) gives "Text1(2)".
QString Indexed(const char* name, int i) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
}

// A text field selects its whole text when it gets the focus.
class SelectAllOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    // The selectAll call is queued with a zero delay, so it runs after the edit has handled this
    // focus event. Returning false leaves the event unconsumed, so the edit still gets its normal
    // focus handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                QTimer::singleShot(0, edit, &QLineEdit::selectAll);
        return false;
    }
};

// Width defaults to 56 pixels. The filter object is a child of the edit, so it is deleted along
// with it.
QLineEdit* Field(QWidget* owner, const QString& name, const QString& text, int width = 56) {
    auto* e = new QLineEdit(text, owner);
    e->setObjectName(name);
    e->setFixedWidth(width);
    // Its own filter: looking one up with findChild would match any child,
    // the class having no meta-object of its own.
    e->installEventFilter(new SelectAllOnFocus(e));
    return e;
}

QLabel* Label(QWidget* owner, const QString& name, const QString& text, bool wrap = false) {
    auto* l = new QLabel(text, owner);
    l->setObjectName(name);
    l->setWordWrap(wrap);
    return l;
}

// Option buttons that act as one group; names "name(0)", "name(1)", ...
QButtonGroup* Options(QWidget* owner, const char* name, const QStringList& captions,
                      QList<QRadioButton*>& out) {
    // Each button's id is its caption index, so the ids that idClicked reports and the indices
    // that Choose takes match the form's option numbers. The buttons are children of owner but are
    // not laid out here; the caller places them through out.
    auto* g = new QButtonGroup(owner);
    g->setObjectName(QLatin1String(name));
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], owner);
        b->setObjectName(Indexed(name, i));
        g->addButton(b, i);
        out << b;
    }
    return g;
}

// An index with no button, where button() returns null, leaves the checks as they are.
void Choose(QButtonGroup* g, int index) {
    if (QAbstractButton* b = g->button(index)) b->setChecked(true);
}

QPushButton* Button(QWidget* owner, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(name);
    // Without this, a push button in a QDialog becomes the default when it has focus; turning it
    // off lets Enter reach only the button that setDefault marks, which is OK.
    b->setAutoDefault(false);
    return b;
}

// A dialog's foot, right-aligned: OK (the default button), Cancel when it
// has a name, and Help, which asks for its topic.
struct DialogFoot {
    // Stays null when the dialog has no OK button name.
    QPushButton* ok = nullptr;
    // Stays null when no Cancel name is given.
    QPushButton* cancel = nullptr;
};
// OK is returned unconnected, because each dialog connects its own OK action. Cancel rejects the
// dialog. help is copied into the Help lambda, so the caller's reference need not outlive the
// dialog.
DialogFoot OkCancelHelp(QDialog& d, QVBoxLayout* top, const QString& okName,
                        const QString& cancelName, const QString& helpName, const HelpRequest& help,
                        int topic) {
    DialogFoot foot;
    auto* buttons = new QHBoxLayout;
    foot.ok = Button(&d, okName, QStringLiteral("OK"));
    foot.ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(foot.ok);
    if (!cancelName.isEmpty()) {
        foot.cancel = Button(&d, cancelName, QStringLiteral("Cancel"));
        buttons->addWidget(foot.cancel);
        QObject::connect(foot.cancel, &QPushButton::clicked, &d, &QDialog::reject);
    }
    auto* helpButton = Button(&d, helpName, QStringLiteral("Help"));
    buttons->addWidget(helpButton);
    top->addLayout(buttons);
    // An empty help request makes Help do nothing.
    QObject::connect(helpButton, &QPushButton::clicked, &d, [help, topic] {
        if (help) help(topic);
    });
    return foot;
}

// Each option group's click goes to the form by the group's number, and the
// enabled states follow.
template <class Form, class States>
void ChooseOnClick(QDialog& d, Form& form, const States& states,
                   std::initializer_list<std::pair<QButtonGroup*, int>> groups) {
    // Clicking an option in a group calls form.Choose with that group's number and the option id,
    // then recomputes the states. For example, clicking "Fixed Size:" (id 1) in Option2 calls
    // form.Choose(2, 1). The form is captured by reference and must outlive the dialog; states is
    // copied into each connection.
    for (const auto& group : groups) {
        const int n = group.second;
        QObject::connect(group.first, &QButtonGroup::idClicked, &d, [&form, states, n](int id) {
            form.Choose(n, id);
            states();
        });
    }
}

// Fixed-size dialog without a close box.
void NoCloseBox(QDialog* d) {
    // CustomizeWindowHint with only the title hint leaves the title bar without its close,
    // minimise and maximise buttons.
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    KeepTitleButtons(*d, {});
}

// Caption order sets the option ids: Proportional 0, Stretch 1, None 2. MakeImageResize appends
// "Use Default" as id 3.
const QStringList kMethods = {QStringLiteral("Proportional"), QStringLiteral("Stretch"),
                              QStringLiteral("None")};
const QStringList kTargets = {QStringLiteral("Screen Size"), QStringLiteral("Fixed Size:")};

// ---------------------------------------------------------------- ToStretch

QDialog* MakeResizeDefaults(ResizeDefaultsForm& form, QWidget* parent, const HelpRequest& help) {
    // OkOnlyDialog marks the form Cancelled when something outside the dialog closes it.
    auto* dlg = new OkOnlyDialog(form, parent);
    QDialog& d = *dlg;
    NoCloseBox(&d);
    d.setObjectName(QStringLiteral("ToStretch"));
    d.setWindowTitle(QStringLiteral("Choose a Default Resizing Method"));
    auto* top = new QVBoxLayout(&d);
    auto* label1 = Label(
        &d, QStringLiteral("Label1"),
        QStringLiteral(
            "These options will be the default resize method assigned to each image added to the "
            "Queue.  Changing them will change the method for any image that has not had a "
            "different method chosen separately.  The 'Smaller Than' options will take effect if "
            "either the image width or height are smaller than the Threshhold."),
        true);
    label1->setFixedWidth(440);
    top->addWidget(label1);

    // The six fields are built in pairs: 0 and 1 hold the smaller-image size, 2 and 3 the
    // threshold, 4 and 5 the larger-image size, as the sizeRow calls below place them. Each edit
    // is copied into form.Text1 as it is typed.
    QLineEdit* text[6];
    for (int i = 0; i < 6; ++i) {
        text[i] = Field(&d, Indexed("Text1", i), form.Text1[size_t(i)]);
        QObject::connect(text[i], &QLineEdit::textChanged, &d,
                         [&form, i](const QString& t) { form.Text1[size_t(i)] = t; });
    }
    // Lays out fields first and first+1 around a "Width x Height" label. labelIndex keeps each
    // label's Label4(n) name unique.
    auto sizeRow = [&](int first, int labelIndex) {
        auto* row = new QHBoxLayout;
        row->addWidget(text[first]);
        row->addWidget(Label(&d, Indexed("Label4", labelIndex), QStringLiteral("Width x Height")));
        row->addWidget(text[first + 1]);
        row->addStretch();
        return row;
    };

    QList<QRadioButton*> o1, o2, o3, o4;
    QButtonGroup* g1 = Options(&d, "Option1", kMethods, o1);
    QButtonGroup* g2 = Options(&d, "Option2", kTargets, o2);
    QButtonGroup* g3 = Options(&d, "Option3", kMethods, o3);
    QButtonGroup* g4 = Options(&d, "Option4", kTargets, o4);

    auto* columns = new QHBoxLayout;
    // Builds one column: a heading, the method options, a gap, then the target options and their
    // size row.
    auto column = [&](int headIndex, const QString& head, QList<QRadioButton*>& methods,
                      QList<QRadioButton*>& targets, int firstField, int labelIndex) {
        auto* c = new QVBoxLayout;
        c->addWidget(Label(&d, Indexed("Label3", headIndex), head));
        for (auto* b : methods)
            c->addWidget(b);
        c->addSpacing(6);
        for (auto* b : targets)
            c->addWidget(b);
        c->addLayout(sizeRow(firstField, labelIndex));
        return c;
    };
    auto* left = column(0, QStringLiteral("Resize Images Smaller Than"), o1, o2, 0, 0);
    left->addSpacing(6);
    left->addWidget(Label(&d, Indexed("Label3", 2), QStringLiteral("Threshhold")));
    left->addLayout(sizeRow(2, 1));
    left->addStretch();
    auto* right = column(1, QStringLiteral("Resize Images Larger Than"), o3, o4, 4, 2);
    right->addStretch();
    columns->addLayout(left);
    columns->addSpacing(24);
    columns->addLayout(right);
    top->addLayout(columns);
    const DialogFoot foot =
        OkCancelHelp(d, top, QStringLiteral("Command1"), {}, QStringLiteral("Command2"), help, 8);

    // Everything is captured by value (the text array is copied as pointers), because this lambda
    // is stored in the connections and runs after this function's locals are gone. The threshold
    // fields 2 and 3 are never disabled here.
    auto states = [&form, o2, o4, text] {
        const ColumnEnabled s = form.Small(), l = form.Large();
        for (auto* b : o2)
            b->setEnabled(s.targets);
        text[0]->setEnabled(s.fields);
        text[1]->setEnabled(s.fields);
        for (auto* b : o4)
            b->setEnabled(l.targets);
        text[4]->setEnabled(l.fields);
        text[5]->setEnabled(l.fields);
    };
    Choose(g2, form.Option2);
    Choose(g1, form.Option1);
    Choose(g4, form.Option4);
    Choose(g3, form.Option3);
    // Sets the initial enabled states. setChecked above does not emit idClicked, so the form's
    // Choose is not called for the starting values.
    states();
    ChooseOnClick(d, form, states, {{g1, 1}, {g2, 2}, {g3, 3}, {g4, 4}});
    // OK only accepts: unlike the origins, sound and gamma dialogs, nothing here sets the form's
    // Accepted flag.
    QObject::connect(foot.ok, &QPushButton::clicked, &d, &QDialog::accept);
    // Fixes the dialog at its layout's size hint, so it cannot be resized and it follows content
    // changes.
    top->setSizeConstraint(QLayout::SetFixedSize);
    return dlg;
}

// ---------------------------------------------------------------- imgResize

QDialog* MakeImageResize(ImageResizeForm& form, QWidget* parent, const HelpRequest& help) {
    auto* dlg = new OkOnlyDialog(form, parent);
    QDialog& d = *dlg;
    NoCloseBox(&d);
    d.setObjectName(QStringLiteral("imgResize"));
    d.setWindowTitle(QStringLiteral("Choose a Resizing Method"));
    auto* top = new QVBoxLayout(&d);
    auto* label1 = Label(
        &d, QStringLiteral("Label1"),
        QStringLiteral("This option will override the global resize option set using the 'Default "
                       "Resize' menu item, for the images selected in the queue.  You may choose "
                       "more than one image before performing this function, if you wish.  The "
                       "selection will take effect the next time the image is used as a "
                       "wallpaper."),
        true);
    label1->setFixedWidth(360);
    top->addWidget(label1);

    auto* frame = new QGroupBox(QStringLiteral("Resizing"), &d);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* f = new QGridLayout(frame);
    QList<QRadioButton*> o1, o2;
    // Four options, ids 0 to 3, with "Use Default" as id 3. They go down grid column 0 in rows 0
    // to 3.
    QButtonGroup* g1 =
        Options(frame, "Option1", kMethods + QStringList{QStringLiteral("Use Default")}, o1);
    QButtonGroup* g2 = Options(frame, "Option2", kTargets, o2);
    for (int i = 0; i < 4; ++i)
        f->addWidget(o1[i], i, 0);
    f->addWidget(Label(frame, QStringLiteral("Label3"), QStringLiteral("Resize to:")), 0, 1);
    f->addWidget(o2[0], 1, 1);
    f->addWidget(o2[1], 2, 1);
    QLineEdit* text[2];
    for (int i = 0; i < 2; ++i) {
        text[i] = Field(frame, Indexed("Text1", i), form.Text1[size_t(i)]);
        QObject::connect(text[i], &QLineEdit::textChanged, &d,
                         [&form, i](const QString& t) { form.Text1[size_t(i)] = t; });
    }
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(text[0]);
    sizes->addWidget(Label(frame, QStringLiteral("Label4"), QStringLiteral("Width x Height")));
    sizes->addWidget(text[1]);
    f->addLayout(sizes, 3, 1);
    top->addWidget(frame);
    const DialogFoot foot =
        OkCancelHelp(d, top, QStringLiteral("Command1"), {}, QStringLiteral("Command2"), help, 8);

    // Captured by value for the same reason as in the default-resizing dialog: it runs from
    // connections after this function returns.
    auto states = [&form, o2, text] {
        const ColumnEnabled s = form.Enabled();
        for (auto* b : o2)
            b->setEnabled(s.targets);
        text[0]->setEnabled(s.fields);
        text[1]->setEnabled(s.fields);
    };
    Choose(g1, form.Option1);
    Choose(g2, form.Option2);
    states();
    ChooseOnClick(d, form, states, {{g1, 1}, {g2, 2}});
    QObject::connect(foot.ok, &QPushButton::clicked, &d, &QDialog::accept);
    top->setSizeConstraint(QLayout::SetFixedSize);
    return dlg;
}

// -------------------------------------------------------------------- Form5

QDialog* MakeOrigins(OriginsForm& form, QWidget* parent, const HelpRequest& help) {
    // A plain QDialog with a close box. Closing it or pressing Cancel rejects the dialog and
    // leaves form.Accepted untouched, so only OK sets it.
    auto* dlg = new QDialog(parent);
    QDialog& d = *dlg;
    d.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint);
    d.setObjectName(QStringLiteral("Form5"));
    d.setWindowTitle(QStringLiteral("Set Default Wallpaper Origins"));
    auto* top = new QVBoxLayout(&d);
    auto* label1 = Label(
        &d, QStringLiteral("Label1"),
        QStringLiteral(
            "Use the two boxes below to change the \"default\" position of your wallpaper.  Tiled "
            "wallpaper will still cover all of the screen, regardless of the setting used.  For "
            "centering, use values of zero.  The numbers you enter represent the coordinates of "
            "the upper left corner of the Wallpaper, in pixels.  Individual wallpaper may be given "
            "different origins; the numbers here will apply if you do not otherwise specify an "
            "origin.  If you enter a number larger than your screen can accommodate, the entry "
            "will be ignored.  if you enter a number that corresponds to the bottom right-hand "
            "corner of your screen (example: 639 and 479 for a VGA screen), the wallpaper will "
            "effectively be invisible, as it will appear off screen."),
        true);
    label1->setFixedWidth(400);
    top->addWidget(label1);
    auto* fields = new QGridLayout;
    fields->addWidget(Label(&d, QStringLiteral("Label2"), QStringLiteral("Left")), 0, 0);
    fields->addWidget(Label(&d, QStringLiteral("Label3"), QStringLiteral("Top")), 0, 1);
    for (int i = 0; i < 2; ++i) {
        auto* e = Field(&d, Indexed("Text1", i), form.Text1[size_t(i)], 72);
        QObject::connect(e, &QLineEdit::textChanged, &d,
                         [&form, i](const QString& t) { form.Text1[size_t(i)] = t; });
        fields->addWidget(e, 1, i);
    }
    fields->setColumnStretch(2, 1);
    top->addLayout(fields);
    // OK and Cancel are named Command1(0) and Command1(1); Help is Command2.
    const DialogFoot foot = OkCancelHelp(d, top, Indexed("Command1", 0), Indexed("Command1", 1),
                                         QStringLiteral("Command2"), help, 18);
    QObject::connect(foot.ok, &QPushButton::clicked, &d, [&form, dlg] {
        form.Accepted = true;
        dlg->accept();
    });
    top->setSizeConstraint(QLayout::SetFixedSize);
    return dlg;
}

// ---------------------------------------------------------------- SoundForm

QDialog* MakeSound(SoundForm& form, QWidget* parent) {
    auto* dlg = new QDialog(parent);
    QDialog& d = *dlg;
    d.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint);
    d.setObjectName(QStringLiteral("SoundForm"));
    d.setWindowTitle(QStringLiteral("Sound Options"));
    auto* top = new QVBoxLayout(&d);
    // Both explanations are built, and form.Label1Shown picks which of them are visible.
    QLabel* label1[2] = {
        Label(&d, Indexed("Label1", 0),
              QStringLiteral("Choose a sound file, and the sound will play with each wallpaper "
                             "change.  You may also select individual images in the queue and "
                             "associate a different sound with one or more, or turn off this "
                             "default for those files.  Sounds must be .WAV files."),
              true),
        Label(&d, Indexed("Label1", 1),
              QStringLiteral("Choose a sound option for the selected images.  Sound files chosen "
                             "with this dialog will only be used for the selected images.    "
                             "Sounds must be .WAV files."),
              true)};
    for (int i = 0; i < 2; ++i) {
        label1[i]->setFixedWidth(360);
        label1[i]->setVisible(form.Label1Shown[i]);
        top->addWidget(label1[i]);
    }
    QList<QRadioButton*> o1;
    QButtonGroup* g1 =
        Options(&d, "Option1",
                {QStringLiteral("Use the default sound"), QStringLiteral("Don't use a sound"),
                 QStringLiteral("Use  a different sound...")},
                o1);
    QLabel* label2[2] = {Label(&d, Indexed("Label2", 0), form.Label2[0]),
                         Label(&d, Indexed("Label2", 1), form.Label2[1])};
    auto* grid = new QGridLayout;
    grid->addWidget(o1[0], 0, 0);
    grid->addWidget(label2[0], 0, 1);
    grid->addWidget(o1[1], 1, 0);
    grid->addWidget(o1[2], 2, 0);
    grid->addWidget(label2[1], 2, 1);
    grid->setColumnStretch(1, 1);
    top->addLayout(grid);
    // The form decides whether the third option and its file label are shown.
    o1[2]->setVisible(form.Option2Shown);
    label2[1]->setVisible(form.Label2OneShown);
    auto* buttons = new QHBoxLayout;
    auto* choose = Button(&d, QStringLiteral("Command1"), QStringLiteral("Choose a .WAV file"));
    auto* ok = Button(&d, QStringLiteral("Command2"), QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->addWidget(choose);
    buttons->addStretch();
    buttons->addWidget(ok);
    top->addLayout(buttons);
    Choose(g1, form.Option1);
    // A hidden button keeps its place, so the dialog does not jump.
    QSizePolicy keep = choose->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    choose->setSizePolicy(keep);
    choose->setVisible(form.Command1Shown);
    // Here the form's Choose takes only the option id. The form then decides whether the file
    // chooser button shows.
    QObject::connect(g1, &QButtonGroup::idClicked, &d, [&form, choose](int id) {
        form.Choose(id);
        choose->setVisible(form.Command1Shown);
    });
    // After a file is chosen, both file labels are refreshed from the form. The label array is
    // copied by value into the lambda.
    QObject::connect(choose, &QPushButton::clicked, &d, [&form, label2] {
        form.ChooseWavFile();
        label2[0]->setText(form.Label2[0]);
        label2[1]->setText(form.Label2[1]);
    });
    // Only OK sets Accepted. Closing through the close box rejects and leaves it unset.
    QObject::connect(ok, &QPushButton::clicked, &d, [&form, dlg] {
        form.Accepted = true;
        dlg->accept();
    });
    top->setSizeConstraint(QLayout::SetFixedSize);
    return dlg;
}

// ---------------------------------------------------------------- NewFolder

QDialog* MakeTempFolder(TempFolderForm& form, QWidget* parent) {
    auto* dlg = new OkOnlyDialog(form, parent);
    QDialog& d = *dlg;
    NoCloseBox(&d);
    d.setObjectName(QStringLiteral("NewFolder"));
    d.setWindowTitle(QStringLiteral("Temporary Wallpaper Directory"));
    auto* top = new QVBoxLayout(&d);
    auto* label1 = Label(&d, QStringLiteral("Label1"), QString(), true);
    label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    label1->setMargin(6);
    label1->setFixedWidth(380);
    // Any CRLF line break in the form's text is shown as a single newline.
    auto show = [&form, label1] {
        label1->setText(QString(form.Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    };
    show();
    top->addWidget(label1);
    auto* buttons = new QHBoxLayout;
    auto* change = Button(&d, QStringLiteral("Command1"), QStringLiteral("Change"));
    auto* ok = Button(&d, QStringLiteral("Command2"), QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(change);
    buttons->addWidget(ok);
    top->addLayout(buttons);
    // form.Change gets whatever BrowseForFolder returns, which is an empty string if the person
    // cancels the folder picker. The label is then refreshed from the form.
    QObject::connect(change, &QPushButton::clicked, &d, [&form, show, dlg] {
        form.Change(BrowseForFolder(dlg));
        show();
    });
    // OK only accepts. The folder change has already gone to the form through Change.
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    top->setSizeConstraint(QLayout::SetFixedSize);
    return dlg;
}

// ----------------------------------------------------------------- GammaCorr

QDialog* MakeGamma(GammaForm& form, QWidget* parent, const HelpRequest& help) {
    auto* dlg = new QDialog(parent);
    QDialog& d = *dlg;
    d.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint);
    d.setObjectName(QStringLiteral("GammaCorr"));
    d.setWindowTitle(QStringLiteral("Set Gamma Correction"));
    auto* top = new QVBoxLayout(&d);
    auto* label1 = Label(&d, QStringLiteral("Label1"), form.Label1, true);
    label1->setFixedWidth(380);
    top->addWidget(label1);
    auto* frame = new QGroupBox(QStringLiteral("Correction"), &d);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* f = new QGridLayout(frame);
    auto* slider = new QSlider(Qt::Horizontal, frame);
    slider->setObjectName(QStringLiteral("Slider1"));
    // Slider values run from 1 to 199: arrow keys move 1 and page keys move 10.
    slider->setRange(1, 199);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    slider->setValue(form.Slider1);
    auto* text = new QLineEdit(form.Text1, frame);
    text->setObjectName(QStringLiteral("Text1"));
    // Display only: it shows the form's Text1, which is refreshed after each slider move.
    text->setEnabled(false);
    text->setAlignment(Qt::AlignCenter);
    text->setFixedWidth(56);
    // PicBuf1(0) shows the corrected picture; PicBuf1(1) is the form's
    // own buffer and never shown.
    auto* picture = new QLabel(frame);
    picture->setObjectName(QStringLiteral("PicBuf1(0)"));
    picture->setFixedSize(form.Shown.Image().size());
    picture->setPixmap(QPixmap::fromImage(form.Shown.Image()));
    f->addWidget(slider, 0, 0, 1, 2);
    f->addWidget(text, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    f->addWidget(picture, 1, 1, Qt::AlignCenter);
    top->addWidget(frame);
    const DialogFoot foot =
        OkCancelHelp(d, top, QStringLiteral("Command2"), QStringLiteral("Command3"),
                     QStringLiteral("Command4"), help, 24);
    // Connected after setValue above, so the starting value does not call MoveSlider. Every later
    // move, by drag, key or page step, recomputes the form and then redraws the text and the
    // picture from it.
    QObject::connect(slider, &QSlider::valueChanged, &d, [&form, text, picture](int v) {
        form.MoveSlider(v);
        text->setText(form.Text1);
        picture->setPixmap(QPixmap::fromImage(form.Shown.Image()));
    });
    // Only OK sets Accepted. Cancel and the close box reject without it.
    QObject::connect(foot.ok, &QPushButton::clicked, &d, [&form, dlg] {
        form.Accepted = true;
        dlg->accept();
    });
    top->setSizeConstraint(QLayout::SetFixedSize);
    return dlg;
}

} // namespace

// Keeps a reference to the form, which must outlive the dialog.
OkOnlyDialog::OkOnlyDialog(DialogForm& form, QWidget* parent) : QDialog(parent), form_(form) {}

// A close asked from outside marks the form Cancelled and ends the dialog with Rejected, so an
// exec() in progress returns. Accepting the event lets the window close.
void OkOnlyDialog::closeEvent(QCloseEvent* event) {
    // OK's own closing never comes here: only a close asked from outside.
    form_.Cancelled = true;
    done(Rejected);
    event->accept();
}

// Starts in the default directory and lists folders only. Returns an empty string when the person
// cancels.
QString BrowseForFolder(QWidget* owner) {
    return QFileDialog::getExistingDirectory(
        owner, QStringLiteral("Choose a folder to keep Muralo32.BMP in"), QString(),
        QFileDialog::ShowDirsOnly);
}

// Picks the builder by the form's dynamic type and returns a new, unexecuted dialog that the
// caller owns. Any other form type gives null.
QDialog* MakeOptionDialog(DialogForm& form, QWidget* parent, const HelpRequest& help) {
    if (auto* f = dynamic_cast<ResizeDefaultsForm*>(&form))
        return MakeResizeDefaults(*f, parent, help);
    if (auto* f = dynamic_cast<ImageResizeForm*>(&form)) return MakeImageResize(*f, parent, help);
    if (auto* f = dynamic_cast<OriginsForm*>(&form)) return MakeOrigins(*f, parent, help);
    if (auto* f = dynamic_cast<SoundForm*>(&form)) return MakeSound(*f, parent);
    if (auto* f = dynamic_cast<GammaForm*>(&form)) return MakeGamma(*f, parent, help);
    if (auto* f = dynamic_cast<TempFolderForm*>(&form)) return MakeTempFolder(*f, parent);
    return nullptr;
}

// Returns false only when no builder matches the form. The dialog is deleted after exec returns,
// and the return value does not say whether the person accepted, so callers read that from the
// form's fields.
bool ShowOptionDialog(DialogForm& form, QWidget* parent, const HelpRequest& help) {
    std::unique_ptr<QDialog> d(MakeOptionDialog(form, parent, help));
    if (!d) return false;
    d->exec();
    return true;
}

} // namespace muralo
