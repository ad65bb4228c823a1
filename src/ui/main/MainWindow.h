#pragma once
// The main window, Form1. It owns nothing of the program's state; it shows
// it and turns the person's actions into calls on the logic.

#include "app/Program.h"
#include "app/UserInterface.h"

#include <QMainWindow>

namespace muralo {

class MainWindow : public QMainWindow, public UserInterface {
    Q_OBJECT
public:
    explicit MainWindow(Program& program, QWidget* parent = nullptr);

    MsgAnswer MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                         const QString& title) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title,
                                    const QString& initial) override;
    void DoEvents() override;
    void ShowHourglass() override;
    void RestorePointer() override;

signals:
    // Emitted when the window is about to close, before anything is torn down.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    Program& p_;
    int hourglassDepth_ = 0;
};

} // namespace muralo
