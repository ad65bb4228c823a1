/*
 * Implements the two resize dialogs. ResizeDefaultsForm is loaded from the open queue header and
 * writes each option choice straight back into it; its six size fields are stored and saved only
 * by Close. DefaultResizeCommand snapshots the four option fields so it can undo the immediate
 * writes when the dialog is cancelled, and refreshes every row's status icon after OK.
 * ImageResizeForm copies the first selected record's settings, and ResizeSelectedCommand writes
 * the chosen method, target and size into every selected record.
 */
#include "engine/ResizeDialogs.h"

#include "app/TextRules.h"
#include "queue/ListOperations.h"

#include <algorithm>

namespace muralo {

namespace {

// Clamps before narrowing to the 16-bit header and record fields, so 40000 becomes 32767 instead
// of wrapping to a negative value.
int16_t Field(int value) {
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// An index stored in a queue file becomes an option only when the group
// has that button.
int OptionIndex(int value, int buttons) {
    // With 3 buttons a stored 3 gives -1 (no option chosen), as does any negative value.
    return value >= 0 && value < buttons ? value : -1;
}

} // namespace

int SizeRule(const QString& text, int screenSide) {
    // The lower bound is applied first and the upper bound second, so the screen limit wins:
    // "5000" on a 1024-wide screen gives 2048, and "abc" gives 32.
    int v = RoundHalfEven(NumericValue(text));
    if (v < 32) v = 32;
    if (v > 2 * screenSide) v = 2 * screenSide;
    return v;
}

ColumnEnabled ResizeColumnEnabled(bool noSize, int target) {
    // "No size" disables both targets and fields; otherwise the fields are usable only for target
    // 1, so -1 (no choice) disables them.
    if (noSize) return {false, false};
    return {true, target == 1};
}

// ------------------------------------------------------------- ToStretch

ResizeDefaultsForm::ResizeDefaultsForm(QueueContext& c) : c_(c) {
    const QueueHeader& h = c.queue.Header;
    const int values[6] = {h.SmallFixedWidth, h.SmallFixedHeight, h.ThresholdWidth,
                           h.ThresholdHeight, h.LargeFixedWidth,  h.LargeFixedHeight};
    for (int i = 0; i < 6; ++i)
        Text1[size_t(i)] = QString::number(values[i]);
    // Target groups have two buttons and method groups three, so a stored method of 3 shows as no
    // choice.
    Option2 = OptionIndex(h.SmallTarget, 2);
    Option1 = OptionIndex(h.SmallMethod, 3);
    Option4 = OptionIndex(h.LargeTarget, 2);
    Option3 = OptionIndex(h.LargeMethod, 3);
}

// Each choice lands in the header at once, which is why DefaultResizeCommand keeps a copy of these
// four fields to restore on cancel.
void ResizeDefaultsForm::Choose(int group, int index) {
    QueueHeader& h = c_.queue.Header;
    switch (group) {
    case 1:
        Option1 = index;
        h.SmallMethod = Field(index);
        break;
    case 2:
        Option2 = index;
        h.SmallTarget = Field(index);
        break;
    case 3:
        Option3 = index;
        h.LargeMethod = Field(index);
        break;
    case 4:
        Option4 = index;
        h.LargeTarget = Field(index);
        break;
    default:
        break;
    }
}

void ResizeDefaultsForm::Close() {
    QueueHeader& h = c_.queue.Header;
    const int sw = c_.p.ScreenWidth, sh = c_.p.ScreenHeight;
    // Widths are limited by the screen width and heights by the screen height.
    h.SmallFixedWidth = Field(SizeRule(Text1[0], sw));
    h.SmallFixedHeight = Field(SizeRule(Text1[1], sh));
    h.ThresholdWidth = Field(SizeRule(Text1[2], sw));
    h.ThresholdHeight = Field(SizeRule(Text1[3], sh));
    h.LargeFixedWidth = Field(SizeRule(Text1[4], sw));
    h.LargeFixedHeight = Field(SizeRule(Text1[5], sh));
    // A failed save is reported to the user there, and Close itself returns nothing.
    c_.SaveHeaderOrSay();
}

void DefaultResizeCommand(QueueContext& c) {
    if (c.p.UiBusy || c.p.FileBusy) return;
    // The options go into the open header as they are chosen; a close box
    // the window manager drew puts them back as they were.
    const QueueHeader& h = c.queue.Header;
    // Taken before the form exists, because Choose changes the header while the dialog is open.
    const auto before = std::array{h.SmallMethod, h.SmallTarget, h.LargeMethod, h.LargeTarget};
    ResizeDefaultsForm form(c);
    c.ui.RunDialog(form);
    if (form.Cancelled) {
        QueueHeader& now = c.queue.Header;
        now.SmallMethod = before[0];
        now.SmallTarget = before[1];
        now.LargeMethod = before[2];
        now.LargeTarget = before[3];
        return;
    }
    // OK is the dialog's only way out.
    form.Close();
    // Rows that follow the defaults may now show another picture.
    c.ui.ShowHourglass();
    // The smaller of the row count and the image count, so a list and a header that disagree never
    // index past either.
    const int count = std::min(c.list.Count(), int(c.queue.Header.ImageCount));
    for (int row = 1; row <= count; ++row) {
        if (!c.queue.ReadEntry(c.queue.RecordOf(c.list.Row(row).Position()))) continue;
        // A row whose record cannot be read keeps its old icon.
        c.list.SetRowIcon(row, ImageStatusIcon(c.queue));
    }
    c.ui.RestorePointer();
    c.ui.RefreshPropertiesPanel();
}

// -------------------------------------------------------------- imgResize

ImageResizeForm::ImageResizeForm(const ImageEntry& e) {
    // Per-image methods have a fourth button, "use default", so a stored 3 is valid here but not
    // in the defaults form.
    Option1 = OptionIndex(e.ResizeMethod, 4);
    Option2 = OptionIndex(e.ResizeTarget, 2);
    Text1[0] = QString::number(e.FixedWidth);
    Text1[1] = QString::number(e.FixedHeight);
}

void ImageResizeForm::Choose(int group, int index) {
    if (group == 1) Option1 = index;
    if (group == 2) Option2 = index;
}

void ImageResizeForm::Ok(Program& p) {
    p.TargetWidth = SizeRule(Text1[0], p.ScreenWidth);
    p.TargetHeight = SizeRule(Text1[1], p.ScreenHeight);
    // "Screen Size" overrides whatever sizes were typed into the fields.
    if (Option2 == 0) {
        p.TargetWidth = p.ScreenWidth;
        p.TargetHeight = p.ScreenHeight;
    }
    // With no method chosen the images fall back to the defaults (3), and with no target chosen to
    // the screen size (0).
    ChosenMethod = Option1 >= 0 ? Option1 : 3;
    ChosenTarget = Option2 >= 0 ? Option2 : 0;
}

void ResizeSelectedCommand(QueueContext& c) {
    const int first = FirstSelectedRow(c, 1);
    // Nothing happens unless some row is selected and neither busy flag is set.
    if (first <= 0 || c.p.UiBusy || c.p.FileBusy) return;
    // The form is filled from the first selected record, so that record must be readable.
    if (!c.queue.ReadEntry(c.queue.RecordOf(c.list.Row(first).Position()))) return;
    ImageResizeForm form(c.queue.CurrentEntry);
    c.ui.RunDialog(form);
    if (form.Cancelled) return;
    form.Ok(c.p);
    // Starts at the first selected row and moves to each next selected row until none is left.
    for (int row = first; row > 0; row = FirstSelectedRow(c, row + 1)) {
        const int slot = c.queue.RecordOf(c.list.Row(row).Position());
        // A record that cannot be read or written is skipped.
        if (!c.queue.ReadEntry(slot)) continue;
        ImageEntry& e = c.queue.CurrentEntry;
        e.ResizeMethod = Field(form.ChosenMethod);
        e.ResizeTarget = Field(form.ChosenTarget);
        e.FixedWidth = Field(c.p.TargetWidth);
        e.FixedHeight = Field(c.p.TargetHeight);
        // The icon is updated only after a successful write, so it never shows settings the file
        // does not hold.
        if (c.queue.WriteEntry(c.queue.Path(), slot))
            c.list.SetRowIcon(row, ImageStatusIcon(c.queue));
    }
    c.ui.RefreshPropertiesPanel();
}

} // namespace muralo
