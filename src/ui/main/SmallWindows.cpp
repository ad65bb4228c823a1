/*
 * Builds two fixed-layout dialogs with absolute child geometry and no layouts. AboutBox never
 * changes after construction. MessageWindow resizes around its text in Arrange, which setText
 * repeats with the OK button's current visibility, and centres itself over a given window or the
 * primary screen. Both delete themselves when closed, so any pointer to either is stale after a
 * close.
 */
#include "ui/main/SmallWindows.h"

#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace muralo {

// With the customize hint only the title and close button are used; the other title-bar buttons
// are dropped.
AboutBox::AboutBox(const QPixmap& icon, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About Muralo32"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(300, 170);

    auto* frame = new QGroupBox(QStringLiteral("Muralo32 ver 3.2"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(10, 8, 280, 116);

    auto* picture = new QLabel(frame);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(icon);
    picture->setGeometry(16, 30, 40, 40);

    auto* name = new QLabel(QStringLiteral("Muralo32 Wallpaper Manager\n\nA queue of pictures for "
                                           "your desktop, changed on demand or on a timer."),
                            frame);
    name->setObjectName(QStringLiteral("Label1"));
    name->setWordWrap(true);
    name->setGeometry(68, 24, 200, 80);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setDefault(true);
    // With the dialog's fixed width of 300, this 80-pixel button lands at x 110.
    ok->resize(80, 26);
    // Centred horizontally.
    ok->move((width() - ok->width()) / 2, 134);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

MessageWindow::MessageWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Message"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The dialog border, drawn by ourselves since there is no title bar.
    auto* border = new QFrame(this);
    // Arrange looks this frame up again by its object name, so the name must stay "Border".
    border->setFrameStyle(QFrame::Panel | QFrame::Raised);
    border->setLineWidth(2);
    border->setObjectName(QStringLiteral("Border"));

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setFrameStyle(QFrame::Box | QFrame::Plain);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    QFont f = label_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    label_->setFont(f);
    label_->setMargin(6);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("Command1"));
    ok_->setDefault(true);
    ok_->resize(80, 26);
    ok_->hide();
    // Closing also deletes the window, since it is set to delete itself on close.
    connect(ok_, &QPushButton::clicked, this, &QDialog::close);
}

void MessageWindow::setText(const QString& text) {
    label_->setText(text);
    // No window is passed here, so a re-arrange from setText centres on the primary screen even
    // while OK shows.
    Arrange(ok_->isVisible());
}

QString MessageWindow::text() const {
    return label_->text();
}

void MessageWindow::Arrange(bool positioning, QWidget* over) {
    // The label keeps its width and grows downwards with its text.
    constexpr int kLabelWidth = 320;
    constexpr int kBorder = 2; // what the frame takes on each side
    label_->setFixedWidth(kLabelWidth);
    // Fixing the width first lets heightForWidth return the height of the wrapped text.
    label_->setFixedHeight(label_->heightForWidth(kLabelWidth));
    // Example: 320 + 2 × 2 + 12 gives a width of 336. The height is the text height plus 16, plus
    // the button's 26 when positioning.
    const int w = label_->width() + 2 * kBorder + 12;
    int h = label_->height() + 2 * kBorder + 12;
    ok_->setVisible(positioning);
    if (positioning) h += ok_->height();
    setFixedSize(w, h);
    if (auto* border = findChild<QFrame*>(QStringLiteral("Border")))
        border->setGeometry(0, 0, w, h);
    label_->move(kBorder + 6, kBorder + 6);
    ok_->move((w - ok_->width()) / 2, label_->y() + label_->height() + 4);

    QRect area;
    if (positioning && over)
        area = over->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->geometry();
    // With no window to centre on and no primary screen, the window stays where it is.
    if (area.isValid()) move(area.center() - QPoint(w / 2, h / 2));
}

} // namespace muralo
