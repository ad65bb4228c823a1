/*
 * Places the main window's controls as fixed pixel rectangles, reports which of them belong inside
 * Frame1, and paints the background decorations. ComputeMainLayout derives every rectangle from a
 * few window measurements. The toolbar, the status line, the frame and the queue list stack so
 * that each one's position follows from the one before. Controls that InsideFrame1 names get
 * frame-relative rectangles, and the caller routes them to the frame. DrawMonitor and
 * DrawToolbarLines each paint onto a caller's painter and restore its state when done, so they can
 * run one after the other on the same painter.
 */
#include "ui/main/MainLayout.h"

#include <QPainter>
#include <algorithm>

namespace muralo {

QMap<QString, QRect> ComputeMainLayout(const MainLayoutInput& in) {
    QMap<QString, QRect> r;
    const int W = in.windowWidth;
    r["Image9"] = {4, 2, 24, 24};
    // Both order pictures share one spot; only one of them is visible at a time.
    r["Image21(0)"] = {30, 2, 24, 24};
    r["Image21(1)"] = {30, 2, 24, 24};
    r["Image18"] = {56, 2, 24, 24};
    r["Image8"] = {82, 2, 24, 24};
    r["Image1"] = {108, 2, 24, 24};
    r["Label12"] = {134, 4, 38, 20};
    r["Image20"] = {174, 2, 24, 24};

    // The status line hugs the bottom edge with a 3 px margin; with the defaults, 430 - 20 - 3 =
    // 407.
    const int statusTop = in.innerHeight - in.label1Height - 3;
    r["Image4"] = {1, statusTop, 16, 16};
    r["Label1"] = {21, statusTop, 220, in.label1Height};
    // Label4 starts 6 px to the right of Label1's right edge (21 + 220 = 241), so 247.
    const int label4Left = 21 + 220 + 6;
    // Label4 takes the rest of the width less a 4 px margin; with the defaults, 560 - 247 - 4 =
    // 309.
    r["Label4"] = {label4Left, statusTop, in.innerWidth - label4Left - 4, 20};

    // Frame1 leaves 8 px at the right edge; for a 560 px window it is 332 wide and its bottom row
    // is 3 + 211 = 214.
    const QRect frame(220, 3, W - 228, 211);
    r["Frame1"] = frame;
    r["Picture1"] = {37, 58, 152, 114};

    // The list starts 2 px below the frame's bottom (216 with the defaults).
    const int listTop = frame.top() + frame.height() + 2;
    // The list ends 6 px above the status line; with the defaults, 407 - 8 - 214 = 185.
    const int listHeight = statusTop - 8 - (frame.top() + frame.height());
    // The list sits between the arrow column and a matching right margin; with 24 px arrows it is
    // 36 px from the left and 560 - 48 - 18 = 494 wide.
    r["lstQueue"] = {in.arrowWidth + 12, listTop, W - 2 * in.arrowWidth - 18, listHeight};
    // The down arrows are bottom-aligned with the list: 216 + 185 - 22 = 379.
    const int downTop = listTop + listHeight - in.arrowHeight;
    // Arrow pairs (0, 1) and (2, 3) are stacked on the same spots, and only one pair is shown at a
    // time.
    r["Image19(0)"] = {5, listTop, in.arrowWidth, in.arrowHeight};
    r["Image19(2)"] = {5, listTop, in.arrowWidth, in.arrowHeight};
    r["Image19(1)"] = {5, downTop, in.arrowWidth, in.arrowHeight};
    r["Image19(3)"] = {5, downTop, in.arrowWidth, in.arrowHeight};

    // From here on, every rectangle is relative to Frame1 and is sized from its width.
    const int fw = frame.width();
    r["Label3"] = {10, 18, fw - 20, 17};
    r["lblImageSize"] = {10, 41, fw - 20, 17};
    r["Label11"] = {10, 80, 61, 21};
    r["Command1"] = {80, 80, 86, 23};
    r["Image3"] = {10, 110, 16, 16};
    r["Label2"] = {40, 110, 161, 21};
    r["Label7"] = {40, 130, 161, 21};
    r["Label5"] = {200, 70, 41, 21};
    r["Option1(0)"] = {210, 90, 111, 21};
    r["Option1(1)"] = {210, 110, 111, 21};
    r["Label8"] = {180, 141, 42, 21};
    r["Command3"] = {230, 141, 86, 23};
    r["Label10"] = {185, 162, 133, 35};
    r["Image5"] = {10, 156, 16, 16};
    r["Label13"] = {28, 156, 51, 21};
    r["Label9(0)"] = {20, 180, 61, 21};
    r["Label9(1)"] = {90, 180, 61, 21};
    return r;
}

// A linear search by exact name; the list matches the frame-relative entries that
// ComputeMainLayout returns.
bool InsideFrame1(const QString& name) {
    static const char* const kNames[] = {
        "Label3",  "lblImageSize", "Label11", "Command1",   "Image3",     "Label2",
        "Label7",  "Label5",       "Label8",  "Option1(0)", "Option1(1)", "Command3",
        "Label10", "Image5",       "Label13", "Label9(0)",  "Label9(1)",
    };
    for (const char* n : kNames)
        if (name == QLatin1String(n)) return true;
    return false;
}

namespace {

// Draws in coordinates relative to an origin (ox, oy), so each shape can be given in the picture's
// own pixel numbers.
struct Pen {
    QPainter& p;
    int ox, oy;
    void box(int x1, int y1, int x2, int y2, const QColor& c) const {
        // A QRect built from two points includes both corners, so box(0, 0, 183, 1) fills 184 by 2
        // pixels.
        p.fillRect(QRect(QPoint(ox + x1, oy + y1), QPoint(ox + x2, oy + y2)), c);
    }
    void line(int x1, int y1, int x2, int y2, const QColor& c) const {
        p.setPen(QPen(c, 1));
        p.drawLine(ox + x1, oy + y1, ox + x2, oy + y2);
    }
    void dot(int x, int y, const QColor& c) const {
        p.setPen(QPen(c, 1));
        p.drawPoint(ox + x, oy + y);
    }
    // Every second pixel from (x1, y1) to (x2, y2) along a row or a column.
    void dots(int x1, int y1, int x2, int y2, const QColor& c) const {
        // Only rightward or downward runs advance; a coordinate that does not grow stays fixed.
        const int dx = x2 > x1 ? 2 : 0, dy = y2 > y1 ? 2 : 0;
        // The run length is halved because every second pixel is drawn; dots(3, 2, 181, 2) gives
        // 89 steps, so 90 dots at x = 3, 5, …, 181.
        const int steps = std::max(x2 - x1, y2 - y1) / 2;
        for (int i = 0; i <= steps; ++i)
            dot(x1 + i * dx, y1 + i * dy, c);
    }
};

} // namespace

// The picture spans 185 by 170 pixels from (left, top).
void DrawMonitor(QPainter& p, int left, int top) {
    const QColor light(0xC0, 0xC0, 0xC0), dark(0x80, 0x80, 0x80), black(0, 0, 0),
        white(0xFF, 0xFF, 0xFF), green(0, 0xFF, 0);
    p.save();
    // Antialiasing is off so that one-pixel lines and dots land on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    const Pen d{p, left, top};
    // Body, highlight and shadow.
    d.box(2, 2, 182, 144, light);
    d.box(0, 0, 183, 1, white);
    d.box(0, 0, 1, 145, white);
    d.box(1, 145, 184, 146, dark);
    d.box(183, 1, 184, 146, dark);
    d.line(2, 147, 183, 147, black);
    // Bevel: dotted lines on every second pixel.
    d.dots(3, 2, 181, 2, white);
    d.dots(2, 3, 180, 3, white);
    d.dots(2, 3, 2, 145, white);
    d.dots(3, 4, 3, 144, white);
    d.dots(6, 143, 180, 143, dark);
    d.dots(5, 144, 181, 144, dark);
    d.dots(181, 3, 181, 141, dark);
    d.dots(182, 2, 182, 142, dark);
    // Screen recess.
    d.box(15, 15, 169, 131, dark);
    d.box(16, 16, 168, 130, black);
    d.line(15, 132, 171, 132, white);
    d.line(170, 15, 170, 132, white);
    // Neck.
    d.box(48, 148, 134, 149, dark);
    d.box(49, 148, 50, 149, light);
    d.box(51, 150, 132, 153, light);
    d.box(49, 150, 50, 151, white);
    d.line(50, 152, 52, 152, white);
    d.line(51, 153, 53, 153, white);
    d.dot(52, 154, white);
    d.box(133, 150, 134, 151, dark);
    d.box(132, 151, 133, 152, dark);
    d.box(131, 152, 132, 153, dark);
    d.box(130, 153, 131, 154, dark);
    d.box(53, 154, 130, 155, dark);
    d.line(55, 156, 131, 156, black);
    // Stand.
    d.box(56, 157, 126, 163, dark);
    d.box(59, 159, 124, 163, light);
    d.box(57, 159, 58, 163, white);
    d.box(57, 157, 58, 158, light);
    d.line(127, 156, 127, 164, black);
    d.line(131, 155, 136, 150, black);
    d.line(135, 147, 135, 151, black);
    // Foot.
    d.box(38, 166, 145, 168, light);
    d.line(37, 164, 146, 164, dark);
    d.line(37, 165, 146, 165, white);
    d.line(37, 169, 146, 169, dark);
    d.line(36, 165, 36, 169, dark);
    d.line(37, 165, 37, 169, white);
    d.line(146, 165, 146, 169, dark);
    // Buttons on the neck.
    d.line(110, 149, 121, 149, light);
    d.line(110, 150, 110, 153, white);
    d.line(111, 152, 121, 152, dark);
    d.line(120, 150, 120, 153, dark);
    d.line(104, 149, 108, 149, black);
    d.line(104, 150, 104, 153, black);
    d.line(107, 150, 107, 153, white);
    d.line(105, 152, 108, 152, white);
    // Power light.
    d.box(105, 150, 106, 151, green);
    p.restore();
}

void DrawToolbarLines(QPainter& p, int frame1Left, int windowWidth, const FrameLineColors& c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // The toolbar's vertical line sits 5 px left of Frame1, and the two lower lines stop at it.
    const int x = frame1Left - 5;
    p.setPen(QPen(c.buttonShadow, 1));
    p.drawLine(0, 27, x, 27);
    p.setPen(QPen(c.darkShadow, 1));
    p.drawLine(0, 28, x, 28);
    p.drawLine(x, 0, x, 28);
    p.setPen(QPen(c.highlight, 1));
    // The highlight spans the full window width along the top row.
    p.drawLine(0, 0, windowWidth, 0);
    p.restore();
}

} // namespace muralo
