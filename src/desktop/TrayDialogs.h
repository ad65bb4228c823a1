#pragma once
// The tray options dialog Form3 ("Taskbar Tray Options") and the hot-corner
// dialog SCConfig ("Hot Corner Configuration"). Controls carry the
// program's names: Check1(0..4), Image2(0..3), Command1(0..2), Command2,
// Label1, Label2; Picture10, Label5(0..3), Command1, Command3.

#include "app/Program.h"

#include <QDialog>
#include <QPixmap>
#include <functional>

class QCheckBox;
class QLabel;

namespace muralo {

class SettingsStore;

class TrayOptionsDialog : public QDialog {
    Q_OBJECT
public:
    struct Services {
        std::function<QPixmap(int picture)> Picture; // ImageList1
        std::function<void(int context)> Help;
        std::function<void()> ConfigureHotCorner; // SCConfig, modal
        // False where the pointer cannot be read outside our windows: the
        // hot corner is offered as unavailable there.
        bool HotCornerPossible = true;
    };
    TrayOptionsDialog(Program& p, SettingsStore& settings, Services services,
                      QWidget* parent = nullptr);

private:
    void ok();

    Program& p_;
    SettingsStore& settings_;
    Services s_;
    QCheckBox* check_[5] = {};
};

class HotCornerDialog : public QDialog {
    Q_OBJECT
public:
    HotCornerDialog(Program& p, SettingsStore& settings, std::function<void(int)> help,
                    QWidget* parent = nullptr);
    // The corner holding "+": 0 top-left, 1 top-right, 2 bottom-left,
    // 3 bottom-right.
    int Corner() const { return corner_; }
    void ChooseCorner(int corner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ok();

    Program& p_;
    SettingsStore& settings_;
    QLabel* corners_[4] = {};
    int corner_ = 0;
};

} // namespace muralo
