#pragma once
// Where the main window's controls go, in pixels, and the drawn decorations
// of its background: the miniature monitor and the toolbar's frame lines.

#include <QColor>
#include <QMap>
#include <QRect>
#include <QString>

class QPainter;

namespace muralo {

struct MainLayoutInput {
    int windowWidth = 560; // planned width
    int innerWidth = 560;  // client area
    int innerHeight = 430;
    int label1Height = 20;
    int arrowWidth = 24; // Image19(0)
    int arrowHeight = 22;
};

// The placement of every control by object name. Positions of the controls
// inside Frame1 are relative to the frame.
QMap<QString, QRect> ComputeMainLayout(const MainLayoutInput& in);

// Names of the controls that sit inside Frame1.
bool InsideFrame1(const QString& name);

// The miniature monitor with its top-left corner at left, top.
void DrawMonitor(QPainter& p, int left, int top);

struct FrameLineColors {
    QColor buttonShadow;
    QColor darkShadow;
    QColor highlight;
};

// The four lines that frame the toolbar area; frame1Left is Frame1's left.
void DrawToolbarLines(QPainter& p, int frame1Left, int windowWidth, const FrameLineColors& c);

} // namespace muralo
