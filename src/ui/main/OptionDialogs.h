#pragma once
// The option dialogs' windows: ToStretch, imgResize, Form5, GammaCorr,
// SoundForm and NewFolder. Each shows a form of the engine (its state and
// rules) and feeds the person's actions into it; controls carry the
// program's control names.

#include "app/UserInterface.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QLineEdit;

namespace muralo {

// Help by context number, for the dialogs' Help buttons.
using HelpRequest = std::function<void(int context)>;

// Builds the window for a form, not yet shown; nullptr when the form has
// no window here.
QDialog* MakeOptionDialog(DialogForm& form, QWidget* parent, const HelpRequest& help);
// Builds the window for a form and runs it modally. False when the form
// has no window here.
bool ShowOptionDialog(DialogForm& form, QWidget* parent, const HelpRequest& help);

// The toolkit's folder chooser with the temporary folder dialog's title;
// empty text when cancelled.
QString BrowseForFolder(QWidget* owner);

// A dialog that keeps the Esc key from closing it: the dialogs without a
// Cancel button close by OK alone. A close box that the window manager
// draws all the same cancels the form.
class OkOnlyDialog : public QDialog {
    Q_OBJECT
public:
    OkOnlyDialog(DialogForm& form, QWidget* parent);

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    DialogForm& form_;
};

} // namespace muralo
