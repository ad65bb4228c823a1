#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QMessageBox>

namespace muralo {

MainWindow::MainWindow(Program& program, QWidget* parent) : QMainWindow(parent), p_(program) {
    setObjectName(QStringLiteral("Form1"));
}

MsgAnswer MainWindow::MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                                 const QString& title) {
    QMessageBox box(isVisible() ? this : nullptr);
    box.setWindowTitle(title.isEmpty() ? p_.Title : title);
    box.setText(text);
    switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::None: break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MsgButtons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    }
    // The pointer is normal while the person reads.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int r = box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    switch (r) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    default: return MsgAnswer::Ok;
    }
}

std::optional<QString> MainWindow::InputBox(const QString& prompt, const QString& title,
                                            const QString& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(isVisible() ? this : nullptr,
                                               title.isEmpty() ? p_.Title : title, prompt,
                                               QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return text;
}

void MainWindow::DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

void MainWindow::ShowHourglass() {
    if (hourglassDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void MainWindow::RestorePointer() {
    if (hourglassDepth_ > 0 && --hourglassDepth_ == 0) QApplication::restoreOverrideCursor();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    event->accept();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (!isMinimized() && !isMaximized()) {
        p_.LastLeft = frameGeometry().x() * p_.TwipsPerPixelX;
        p_.LastTop = frameGeometry().y() * p_.TwipsPerPixelY;
    }
}

} // namespace muralo
