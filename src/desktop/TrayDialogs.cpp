/*
 * Builds the two modal dialogs of the tray settings, and both write into the same Program and
 * SettingsStore under SettingsSection. TrayOptionsDialog reads the icon and hot-corner flags once,
 * when it is built. On OK it stores the four icon flags and Use95Tray, while the hot-corner box is
 * stored at each click. Its Configure button calls a service, which may open HotCornerDialog. That
 * dialog moves a "+" among four corner labels as they are pressed, and on OK turns the chosen
 * corner into a screen point that it saves.
 */
#include "desktop/TrayDialogs.h"

#include "app/Settings.h"
#include "desktop/DesktopRules.h"
#include "desktop/WindowButtons.h"
#include "platform/store/SettingsStore.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace muralo {

namespace {
// Indexed like check_: entries 0 to 3 match kIconKeys and kIconPictures, and entry 4, the hot
// corner, has neither a picture nor a key in these tables.
const char* const kCheckCaptions[5] = {"Turn Screen Saver On/Off", "Wallpaper Timer On/Off",
                                       "Change Wallpaper", "Clear Screen",
                                       "Screen Saver Hot Corner On/Off"};
const char* const kIconKeys[4] = {"SCTrayIcon", "WPTimerIcon", "NewPaperIcon", "CLSIcon"};
// Each icon's first picture in ImageList1 as Tray.h lists them, so the screen saver and the timer
// are shown with their active and on pictures.
const int kIconPictures[4] = {5, 7, 9, 10};

// A wrapped explanation as tall as its text needs at the dialog's width.
void FitWrapped(QLabel* label, int width) {
    label->setWordWrap(true);
    // heightForWidth gives the height the wrapped text needs at exactly this width, so the label
    // never grows wider when the fixed-size layout asks for its size hint.
    label->setFixedSize(width, label->heightForWidth(width));
}
} // namespace

TrayOptionsDialog::TrayOptionsDialog(Program& p, SettingsStore& settings, Services services,
                                     QWidget* parent)
    : QDialog(parent), p_(p), settings_(settings), s_(std::move(services)) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Taskbar Tray Options"));
    setModal(true);
    // No close box: OK or Cancel (Esc) close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // A close box drawn all the same cancels (QDialog's close is reject).
    KeepTitleButtons(*this, {});

    auto* label1 = new QLabel(QStringLiteral(
        "Any of the following functions may be placed in the System Taskbar Tray.  Checked items "
        "will appear in the tray.     Behavior:  Left-Click icons to produce the function, "
        "Right-Click for a menu, or Left-Double-Click to restore the main Muralo32 screen.   If "
        "none of the boxes are checked there will be a normal program icon."));
    label1->setObjectName(QStringLiteral("Label1"));
    FitWrapped(label1, 400);
    auto* layout = new QVBoxLayout(this);
    // With SetFixedSize the dialog takes its layout's size hint and cannot be resized, which fits
    // the fixed labels.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(label1);

    // Same order as kCheckCaptions, so flags[i] seeds Check1(i).
    const bool flags[5] = {p_.SCTrayIcon, p_.WPTimerIcon, p_.NewPaperIcon, p_.CLSIcon,
                           p_.UseHotCorner};
    for (int i = 0; i < 5; ++i) {
        auto* row = new QHBoxLayout;
        if (i < 4) {
            auto* img = new QLabel;
            img->setObjectName(QStringLiteral("Image2(%1)").arg(i));
            img->setFixedSize(16, 16);
            // Without a Picture service the label stays an empty 16 by 16 square, so the rows
            // still line up.
            if (s_.Picture)
                img->setPixmap(s_.Picture(kIconPictures[i])
                                   .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            row->addWidget(img);
        }
        check_[i] = new QCheckBox(QString::fromLatin1(kCheckCaptions[i]));
        check_[i]->setObjectName(QStringLiteral("Check1(%1)").arg(i));
        check_[i]->setChecked(flags[i]);
        row->addWidget(check_[i], 1);
        // label2 is added to the layout before the row is, so the hot-corner explanation sits
        // above its check box.
        if (i == 4) {
            auto* label2 = new QLabel(QStringLiteral(
                "The Screen Saver Hot Corner option my be used to immediately start whatever "
                "screen saver you have chosen in Display Properties.  Use Configure to establish "
                "which corner of your screen will be the hotspot. "));
            label2->setObjectName(QStringLiteral("Label2"));
            FitWrapped(label2, 400);
            layout->addWidget(label2);
        }
        layout->addLayout(row);
    }
    // The hot-corner box takes effect at once, whatever closes the dialog.
    connect(check_[4], &QCheckBox::clicked, this, [this](bool on) {
        // Written on every click, so Cancel does not undo it and ok() never touches UseHotCorner;
        // this key is written with YesNo while the icon keys use TrueFalse.
        p_.UseHotCorner = on;
        settings_.Write(p_.SettingsSection, QStringLiteral("UseHotCorner"), YesNo(on));
    });
    auto* configure = new QPushButton(QStringLiteral("Configure..."));
    configure->setObjectName(QStringLiteral("Command2"));
    configure->setAutoDefault(false);
    connect(configure, &QPushButton::clicked, this, [this] {
        if (s_.ConfigureHotCorner) s_.ConfigureHotCorner();
    });
    // The last item added so far is the hot-corner row from the loop's final pass, so Configure
    // lands to the right of Check1(4).
    layout->itemAt(layout->count() - 1)->layout()->addWidget(configure);
    // The disabled box still shows the stored UseHotCorner value; it simply cannot be changed
    // here.
    if (!s_.HotCornerPossible) {
        check_[4]->setEnabled(false);
        configure->setEnabled(false);
        check_[4]->setToolTip(
            QStringLiteral("This desktop does not let programs see the mouse pointer."));
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const char* captions[3] = {"OK", "Cancel", "Help"};
    QPushButton* b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = new QPushButton(QString::fromLatin1(captions[i]));
        b[i]->setObjectName(QStringLiteral("Command1(%1)").arg(i));
        // With autoDefault off on every button, only OK, made default below, answers Enter.
        b[i]->setAutoDefault(false);
        buttons->addWidget(b[i]);
    }
    b[0]->setDefault(true);
    connect(b[0], &QPushButton::clicked, this, [this] { ok(); });
    // Cancel, Esc and a close box all reject, leaving the four icon flags and Use95Tray as they
    // were.
    connect(b[1], &QPushButton::clicked, this, &QDialog::reject);
    connect(b[2], &QPushButton::clicked, this, [this] {
        // Help context 27 belongs to this dialog; the hot-corner dialog uses 25.
        if (s_.Help) s_.Help(27);
    });
    layout->addLayout(buttons);
}

void TrayOptionsDialog::ok() {
    // Use95Tray is true when any of the four icon boxes is checked. With only Check1(2) checked,
    // Use95Tray and NewPaperIcon become true and the other three false. With none checked,
    // Use95Tray is false.
    bool any = false;
    for (int i = 0; i < 4; ++i)
        any = any || check_[i]->isChecked();
    p_.Use95Tray = any;
    settings_.Write(p_.SettingsSection, QStringLiteral("Use95Tray"), TrueFalse(any));
    bool* flags[4] = {&p_.SCTrayIcon, &p_.WPTimerIcon, &p_.NewPaperIcon, &p_.CLSIcon};
    for (int i = 0; i < 4; ++i) {
        *flags[i] = check_[i]->isChecked();
        settings_.Write(p_.SettingsSection, QLatin1String(kIconKeys[i]), TrueFalse(*flags[i]));
    }
    accept();
}

// ------------------------------------------------------------- SCConfig

HotCornerDialog::HotCornerDialog(Program& p, SettingsStore& settings, std::function<void(int)> help,
                                 QWidget* parent)
    : QDialog(parent), p_(p), settings_(settings) {
    setObjectName(QStringLiteral("SCConfig"));
    setWindowTitle(QStringLiteral("Hot Corner Configuration"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* label1 = new QLabel(QStringLiteral(
        "The + symbol represents the screen corner where you can place the mouse cursor to "
        "immediately activate your screnn saver.  To change the corner selected, click in a "
        "different corner."));
    label1->setObjectName(QStringLiteral("Label1"));
    FitWrapped(label1, 300);
    layout->addWidget(label1);

    // A small picture of the screen, 120 by 120, with a corner label in each quarter.
    auto* screen = new QFrame;
    screen->setObjectName(QStringLiteral("Picture10"));
    screen->setFixedSize(120, 120);
    screen->setFrameStyle(QFrame::Box | QFrame::Plain);
    screen->setAutoFillBackground(true);
    QPalette pal = screen->palette();
    pal.setColor(QPalette::Window, QColor(0, 128, 128));
    pal.setColor(QPalette::WindowText, Qt::white);
    screen->setPalette(pal);
    auto* grid = new QGridLayout(screen);
    grid->setContentsMargins(2, 2, 2, 2);
    for (int i = 0; i < 4; ++i) {
        corners_[i] = new QLabel(screen);
        corners_[i]->setObjectName(QStringLiteral("Label5(%1)").arg(i));
        corners_[i]->setAlignment(Qt::AlignCenter);
        corners_[i]->setFixedSize(24, 24);
        QFont f = corners_[i]->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 4);
        corners_[i]->setFont(f);
        corners_[i]->installEventFilter(this);
        // Row i/2 and column i%2, aligned toward the outer edges. For example, i = 3 gives row 1,
        // column 1, aligned right and bottom, which matches the numbering of Corner().
        grid->addWidget(corners_[i], i / 2, i % 2,
                        Qt::Alignment((i % 2 ? Qt::AlignRight : Qt::AlignLeft) |
                                      (i < 2 ? Qt::AlignTop : Qt::AlignBottom)));
    }
    auto* centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(screen);
    centre->addStretch();
    layout->addLayout(centre);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setObjectName(QStringLiteral("Command1"));
    okButton->setDefault(true);
    auto* helpButton = new QPushButton(QStringLiteral("Help"));
    helpButton->setObjectName(QStringLiteral("Command3"));
    helpButton->setAutoDefault(false);
    buttons->addWidget(okButton);
    buttons->addWidget(helpButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
    // The lambda takes ownership of help, so the function lives as long as the connection does.
    connect(helpButton, &QPushButton::clicked, this, [help = std::move(help)] {
        if (help) help(25);
    });
    // Starts from the corner that CornerOfPoint finds for the stored hot-corner point.
    ChooseCorner(CornerOfPoint(p_.HotCornerX, p_.HotCornerY));
}

void HotCornerDialog::ChooseCorner(int corner) {
    corner_ = corner;
    for (int i = 0; i < 4; ++i)
        corners_[i]->setText(i == corner ? QStringLiteral("+") : QString());
}

bool HotCornerDialog::eventFilter(QObject* watched, QEvent* event) {
    // A press on any of the four labels chooses that corner and consumes the event, and everything
    // else goes on to QDialog's filter. Only a press counts, not a release.
    if (event->type() == QEvent::MouseButtonPress)
        for (int i = 0; i < 4; ++i)
            if (watched == corners_[i]) {
                ChooseCorner(i);
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

void HotCornerDialog::ok() {
    // The point depends on the present screen size, so it is worked out again on each OK rather
    // than kept from the constructor.
    const QPoint pt = PointOfCorner(corner_, p_.ScreenWidth, p_.ScreenHeight);
    p_.HotCornerX = pt.x();
    p_.HotCornerY = pt.y();
    // Saved as the two numbers separated by one space; for example, the point (10, 20) is written
    // as "10 20".
    settings_.Write(p_.SettingsSection, QStringLiteral("OnHotCorner"),
                    QStringLiteral("%1 %2").arg(pt.x()).arg(pt.y()));
    accept();
}

} // namespace muralo
