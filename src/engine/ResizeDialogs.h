#pragma once
// The resize option dialogs: ToStretch, the queue's default rules for small
// and large images, and imgResize, rules of their own for the selected
// images. Both close only by OK; there is no Cancel and no close box.

#include "app/UserInterface.h"
#include "queue/QueueContext.h"

#include <array>

namespace muralo {

// A width or height typed into a resize dialog: the text's leading number
// rounded half to even, raised to 32, then lowered to twice the screen's
// side.
int SizeRule(const QString& text, int screenSide);

// Whether a column's target options and fixed-size fields can be used: a
// method that means no size (noSize) disables both; otherwise the fields
// follow "Fixed Size:" (target 1).
struct ColumnEnabled {
    bool targets = true;
    bool fields = true;
};
ColumnEnabled ResizeColumnEnabled(bool noSize, int target);

// ToStretch. Options are stored into the open header the moment they are
// chosen; the six fields on closing, in the order small fixed size,
// threshold, large fixed size.
class ResizeDefaultsForm : public DialogForm {
public:
    explicit ResizeDefaultsForm(QueueContext& c);

    // Text1(0)..Text1(5): small fixed width/height, threshold width/height,
    // large fixed width/height.
    std::array<QString, 6> Text1;
    // The chosen index of Option1 (small method), Option2 (small target),
    // Option3 (large method) and Option4 (large target); -1 for none.
    int Option1 = -1, Option2 = -1, Option3 = -1, Option4 = -1;

    // Option group 1 to 4 and index.
    void Choose(int group, int index);
    ColumnEnabled Small() const { return ResizeColumnEnabled(Option1 == 2, Option2); }
    ColumnEnabled Large() const { return ResizeColumnEnabled(Option3 == 2, Option4); }
    // The closing work: the fields through the size rule, then SaveHeader.
    void Close();

private:
    QueueContext& c_;
};

// imgResize, opened on the record in CurrentEntry.
class ImageResizeForm : public DialogForm {
public:
    explicit ImageResizeForm(const ImageEntry& e);

    int Option1 = -1; // method: 0 proportional, 1 stretch, 2 none, 3 use default
    int Option2 = -1; // target: 0 screen size, 1 fixed size
    std::array<QString, 2> Text1;

    void Choose(int group, int index);
    ColumnEnabled Enabled() const {
        return ResizeColumnEnabled(Option1 == 2 || Option1 == 3, Option2);
    }
    // OK: the chosen method and target, and the size into TargetWidth and
    // TargetHeight (the screen's size for "Screen Size").
    void Ok(Program& p);
    int ChosenMethod = 3;
    int ChosenTarget = 0;
};

// mnuDefaultResize: ToStretch, then every row's status picture brought up
// to date under the hourglass, and the panel.
void DefaultResizeCommand(QueueContext& c);
// mnuResiz: imgResize on the first selected row, its settings given to
// every selected row, then the panel.
void ResizeSelectedCommand(QueueContext& c);

} // namespace muralo
