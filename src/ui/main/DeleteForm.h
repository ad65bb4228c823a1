#pragma once
// The delete dialog DeleteForm: whether the selected images leave only the
// queue or the disk too.

#include "app/Program.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace muralo {

// The width a window needs for its title bar to show the whole title.
int TitleBarWidth(const QString& title);

class DeleteForm : public QDialog {
    Q_OBJECT
public:
    // severalSelected: more than one image is selected in the queue list.
    explicit DeleteForm(bool severalSelected, QWidget* parent = nullptr);

    // 0 cancelled, 1 from the queue only, 2 from the queue and the disk.
    DeleteChoice Choice() const { return choice_; }

    // Shows the dialog modally and returns its choice.
    static DeleteChoice Ask(bool severalSelected, QWidget* parent = nullptr);

private:
    void accept() override;
    void reject() override;

    QGroupBox* frame_ = nullptr;
    QRadioButton* queueOnly_ = nullptr;
    QRadioButton* queueAndDisk_ = nullptr;
    QLabel* several_ = nullptr;
    DeleteChoice choice_ = DeleteChoice::Cancelled;
};

} // namespace muralo
