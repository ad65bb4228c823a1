/*
 * Carries out window requests for the rest of the program. Panel refreshes go to PanelPresenter,
 * and help and the countdown go to MainWindow. File choosing and timer holds go to optional hooks.
 * Message boxes, input boxes and the floating message window are shown here. The hourglass is a
 * counted override cursor, so ShowHourglass and RestorePointer must be called in pairs, and nested
 * pairs keep the wait cursor until the outermost pair ends.
 */
#include "ui/main/WindowService.h"

#include "ui/main/DeleteForm.h"
#include "ui/main/MainWindow.h"
#include "ui/main/OptionDialogs.h"
#include "ui/main/PanelPresenter.h"
#include "ui/main/SmallWindows.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace muralo {

WindowService::WindowService(Program& program, MainWindow& window, PanelPresenter& panel)
    : p_(program), window_(window), panel_(panel) {}

WindowService::~WindowService() {
    if (message_) delete message_;
}

QWidget* WindowService::owner() const {
    // Dialogs get no parent while the main window is hidden.
    return window_.isVisible() ? &window_ : nullptr;
}

bool WindowService::IsMainWindowVisible() const {
    return window_.isVisible();
}

void WindowService::RefreshPropertiesPanel() {
    panel_.RefreshPropertiesPanel();
}

void WindowService::RefreshImagePreview() {
    panel_.RefreshImagePreview();
}

void WindowService::ClearPreviewBox() {
    panel_.ClearPreviewBox();
}

void WindowService::ShowCountdown(float minutes) {
    window_.ShowCountdown(minutes);
}

bool WindowService::WinHelp(int command, int data) {
    return window_.WinHelp(command, data);
}

DeleteChoice WindowService::AskDeleteChoice(bool severalSelected) {
    return DeleteForm::Ask(severalSelected, owner());
}

void WindowService::RunDialog(DialogForm& form) {
    // Help in the option dialog opens the main window's help with the given context number.
    ShowOptionDialog(form, owner(), [this](int n) { window_.WinHelp(HELP_CONTEXT, n); });
}

QString WindowService::ChooseFile(ChooserModes::Mode mode, const QString& proposed) {
    // Without a hook, every call returns an empty path.
    return hooks_.ChooseFile ? hooks_.ChooseFile(mode, proposed) : QString();
}

void WindowService::HoldTimers() {
    // Both timer calls do nothing while their hook is unset.
    if (hooks_.HoldTimers) hooks_.HoldTimers();
}

void WindowService::ReleaseTimers() {
    if (hooks_.ReleaseTimers) hooks_.ReleaseTimers();
}

// ---------------------------------------------------------- message window

void WindowService::ShowMessageWindow(const QString& text) {
    // Created on first use and parented to the main window.
    if (!message_) message_ = new MessageWindow(&window_);
    message_->setText(text);
    // Centred over positioningWindow_ with OK while positioning is open, and otherwise on the
    // screen.
    message_->Arrange(p_.PositioningOpen, positioningWindow_);
    message_->show();
    message_->raise();
}

void WindowService::HideMessageWindow() {
    if (message_) message_->close();
}

// ------------------------------------------------------------ boxes

MsgAnswer WindowService::MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                                    const QString& title) {
    // The topmost message window would cover the box the person must answer.
    if (message_ && message_->isVisible()) message_->hide();
    QMessageBox box(owner());
    // An empty title falls back to the program title, and InputBox does the same.
    box.setWindowTitle(title.isEmpty() ? p_.Title : title);
    box.setText(text);
    switch (icon) {
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::None:
        break;
    }
    switch (buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MsgButtons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    }
    // The pointer is normal while the person reads.
    const bool busy = QApplication::overrideCursor() != nullptr;
    // An arrow is pushed on top of an active override cursor and popped after the box, leaving the
    // wait cursor below it in place. With no override active, the cursor is left untouched.
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int r = box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    switch (r) {
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    case QMessageBox::Retry:
        return MsgAnswer::Retry;
    default:
        // Ok and any result not listed above both map to Ok.
        return MsgAnswer::Ok;
    }
}

std::optional<QString> WindowService::InputBox(const QString& prompt, const QString& title,
                                               const QString& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(owner(), title.isEmpty() ? p_.Title : title, prompt,
                                               QLineEdit::Normal, initial, &ok);
    // Cancel gives no value, while an accepted empty entry gives an empty string.
    if (!ok) return std::nullopt;
    return text;
}

void WindowService::DoEvents() {
    // Handles pending events for at most 50 milliseconds, then returns.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void WindowService::ShowHourglass() {
    // Of nested calls, only the first sets the wait cursor.
    if (hourglassDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void WindowService::RestorePointer() {
    // Extra calls made with the count already at 0 do nothing.
    if (hourglassDepth_ > 0 && --hourglassDepth_ == 0) QApplication::restoreOverrideCursor();
}

} // namespace muralo
