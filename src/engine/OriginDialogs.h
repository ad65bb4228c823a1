#pragma once
// Origins: Form5, the default origins given to images added later, and the
// origin entry that sets X or Y of every selected image.

#include "app/UserInterface.h"
#include "queue/QueueContext.h"

#include <array>

namespace muralo {

// Form5, "Set Default Wallpaper Origins". Enter acts as OK, Esc as Cancel.
class OriginsForm : public DialogForm {
public:
    explicit OriginsForm(const Program& p);

    std::array<QString, 2> Text1; // Left, Top
    bool Accepted = false;        // closed by OK

    // OK's work: a field beyond +-32000 is cut to it in the field itself,
    // the default origins take the fields' values, and the settings the
    // fields' texts (empty for a value below 1).
    void Ok(QueueContext& c);
};

// menuOrig: Form5, then the panel.
void DefaultOriginsCommand(QueueContext& c);

// A click on Label9(0) (axis 0, X) or Label9(1) (axis 1, Y): the default
// origins dialog with nothing selected, else an input box whose answer
// (limited to +-32000; Cancel and empty give 0) goes into every selected
// record.
void OriginEntry(QueueContext& c, int axis);

// The value an origin answer stands for.
int OriginAnswerValue(const QString& answer);

} // namespace muralo
