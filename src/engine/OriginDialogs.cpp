/*
 * Runs the default-origins dialog and the per-axis origin entry. The form holds the two defaults
 * as text; Ok clamps them to ±32000, stores them in Program and saves them as settings. Origin
 * entry asks for a single value and writes it into every selected record, and falls back to the
 * defaults dialog when nothing is selected.
 */
#include "engine/OriginDialogs.h"

#include "app/TextRules.h"
#include "queue/ListOperations.h"

#include <algorithm>

namespace muralo {

namespace {

constexpr double kOriginLimit = 32000;

const QString kPromptX = QStringLiteral(
    "Input a new X value for the image selected.  This value will determine the left edge of the "
    "image.  A value of zero will center the image horizontally.");
const QString kPromptY = QStringLiteral(
    "Input a new Y value for the image selected.  This value will determine the top edge of the "
    "image.  A value of zero will center the image vertically.");

} // namespace

OriginsForm::OriginsForm(const Program& p) {
    Text1[0] = QString::number(p.DefaultOriginX);
    Text1[1] = QString::number(p.DefaultOriginY);
}

void OriginsForm::Ok(QueueContext& c) {
    for (QString& t : Text1) {
        // The field text itself is replaced, so the setting saved below sees the clamped text too;
        // for example "40000" becomes "32000".
        const double v = NumericValue(t);
        if (v > kOriginLimit) t = QStringLiteral("32000");
        if (v < -kOriginLimit) t = QStringLiteral("-32000");
    }
    c.p.DefaultOriginX = IntegerValue(Text1[0]);
    c.p.DefaultOriginY = IntegerValue(Text1[1]);
    const QString keys[2] = {QStringLiteral("DefaultWallpaperOriginX"),
                             QStringLiteral("DefaultWallpaperOriginY")};
    for (int i = 0; i < 2; ++i)
        c.SaveSetting(keys[i], NumericValue(Text1[size_t(i)]) >= 1 ? Text1[size_t(i)] : QString());
}

void DefaultOriginsCommand(QueueContext& c) {
    OriginsForm form(c.p);
    c.ui.RunDialog(form);
    if (form.Accepted) form.Ok(c);
    c.ui.RefreshPropertiesPanel();
}

int OriginAnswerValue(const QString& answer) {
    // Clamped before rounding, so "99999" gives 32000 and "2.5" gives 2.
    return RoundHalfEven(std::clamp(NumericValue(answer), -kOriginLimit, kOriginLimit));
}

void OriginEntry(QueueContext& c, int axis) {
    if (c.p.SelectionState == Selection::Nothing) {
        DefaultOriginsCommand(c);
        return;
    }
    if (c.queue.Header.ImageCount <= 0 || c.p.UiBusy) return;
    const ImageEntry& e = c.queue.CurrentEntry;
    const std::optional<QString> answer =
        c.ui.InputBox(axis == 0 ? kPromptX : kPromptY, c.p.Title,
                      QString::number(axis == 0 ? e.OriginX : e.OriginY));
    // Cancel gives nullopt, which becomes empty text and so 0, the value that centres the image.
    const int a = OriginAnswerValue(answer.value_or(QString()));
    // Walks every selected row from row 1 and stops when FirstSelectedRow finds no further row.
    for (int row = FirstSelectedRow(c, 1); row > 0; row = FirstSelectedRow(c, row + 1)) {
        const int slot = c.queue.RecordOf(c.list.Row(row).Position());
        // A record that cannot be read is skipped, and the remaining selected rows still get the
        // value.
        if (!c.queue.ReadEntry(slot)) continue;
        (axis == 0 ? c.queue.CurrentEntry.OriginX : c.queue.CurrentEntry.OriginY) = int16_t(a);
        c.queue.WriteEntry(c.queue.Path(), slot);
    }
    c.ui.RefreshPropertiesPanel();
}

} // namespace muralo
