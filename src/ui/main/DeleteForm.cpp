#include "ui/main/DeleteForm.h"

#include "desktop/WindowButtons.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace muralo {

DeleteForm::DeleteForm(bool severalSelected, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DeleteForm"));
    setWindowTitle(QStringLiteral("Delete Wallpaper"));
    setModal(true);
    // A title bar without a close box: the buttons are the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // A close box drawn all the same cancels (QDialog's close is reject).
    KeepTitleButtons(*this, {});

    frame_ = new QGroupBox(QStringLiteral("Delete Wallpaper File"), this);
    frame_->setObjectName(QStringLiteral("Frame1"));
    queueOnly_ = new QRadioButton(QStringLiteral("From Queue Only"), frame_);
    queueOnly_->setObjectName(QStringLiteral("Option1(0)"));
    queueOnly_->setChecked(true);
    queueAndDisk_ = new QRadioButton(QStringLiteral("From Queue and Disk"), frame_);
    queueAndDisk_->setObjectName(QStringLiteral("Option1(1)"));
    auto* options = new QVBoxLayout(frame_);
    options->addWidget(queueOnly_);
    options->addWidget(queueAndDisk_);

    several_ = new QLabel(this);
    several_->setObjectName(QStringLiteral("Label2"));
    several_->hide();

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Ca&ncel"), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &DeleteForm::accept);
    // Esc reaches reject() through QDialog as well.
    connect(cancel, &QPushButton::clicked, this, &DeleteForm::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame_);
    layout->addWidget(several_);
    layout->addLayout(buttons);

    if (severalSelected) {
        several_->setText(QStringLiteral("Multiple files selected"));
        several_->show();
        frame_->setTitle(QStringLiteral("Delete Wallpapers"));
    }

    // A fixed size, so the window manager offers no maximising; wide
    // enough that the title bar shows the whole title.
    const QSize hint = sizeHint();
    setFixedSize(std::max(hint.width(), TitleBarWidth(windowTitle())), hint.height());
}

int TitleBarWidth(const QString& title) {
    // Window managers draw titles in a bold face about the program's size,
    // beside a window icon and up to three buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int buttons = 4 * QFontMetrics(bold).height();
    return QFontMetrics(bold).horizontalAdvance(title) + buttons + 48;
}

void DeleteForm::accept() {
    choice_ = queueOnly_->isChecked() ? DeleteChoice::FromQueue : DeleteChoice::FromQueueAndDisk;
    QDialog::accept();
}

void DeleteForm::reject() {
    choice_ = DeleteChoice::Cancelled;
    QDialog::reject();
}

DeleteChoice DeleteForm::Ask(bool severalSelected, QWidget* parent) {
    DeleteForm form(severalSelected, parent);
    form.exec();
    return form.Choice();
}

} // namespace muralo
