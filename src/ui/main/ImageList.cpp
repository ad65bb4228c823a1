/*
 * Draws the program's small pictures in code with QPainter: eleven numbered list pictures, four
 * move-arrow pictures, and the labels that show those arrows. ImageListPicture makes a transparent
 * square pixmap and hands it to Draw, which picks the drawing by number; ImageListIcon bundles the
 * 16 and 32 pixel versions of one picture. MakeMoveArrows builds the four arrow labels once, and
 * ShowMoveArrows then swaps which pair is visible. Nothing is cached between calls, so every
 * request paints its picture again.
 */
#include "ui/main/ImageList.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace muralo {

namespace {

// Every picture is designed on a 32 x 32 grid and scaled to the size
// asked for; checkerboards are drawn per pixel so they stay crisp.

void Checkerboard(QPainter& g, int size, QColor a, QColor b) {
    // Always 4 x 4 cells whatever the size: size 16 gives 4-pixel cells, size 20 gives 5.0; the
    // top-left cell, where x + y is even, takes colour a.
    const int cells = 4;
    const double cell = double(size) / cells;
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x)
            g.fillRect(QRectF(x * cell, y * cell, cell, cell), (x + y) % 2 ? b : a);
}

// Coordinates are on the 32-unit grid, so the caller scales first; the screen fill leaves a 3-unit
// bezel inside the grey case.
void Monitor(QPainter& g, QColor screen) {
    g.setPen(QPen(Qt::black, 1));
    g.setBrush(QColor(192, 192, 192));
    g.drawRect(2, 3, 27, 20);         // case
    g.fillRect(5, 6, 22, 14, screen); // screen
    g.setBrush(QColor(128, 128, 128));
    g.drawRect(12, 23, 7, 3); // neck
    g.drawRect(7, 26, 17, 3); // foot
}

void SheetWithLines(QPainter& g, QColor frame) {
    g.fillRect(1, 1, 30, 30, frame);
    g.fillRect(5, 4, 22, 24, Qt::white);
    g.setPen(QPen(Qt::black, 1));
    // Six lines, at y = 9, 12, 15, 18, 21 and 24.
    for (int y = 9; y <= 24; y += 3)
        g.drawLine(8, y, 24, y);
}

// from and to must be different points; u is the unit direction and n its perpendicular, so the
// head reaches 7 units back and 5 to each side. The 3-wide flat-capped shaft stops 5 units short
// of the tip, inside the head.
void Arrow(QPainter& g, QPointF from, QPointF to) {
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    g.setPen(QPen(QColor(0, 160, 0), 3, Qt::SolidLine, Qt::FlatCap));
    g.drawLine(from, to - u * 5);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 160, 0));
    g.drawPolygon(QPolygonF({to, to - u * 7 + n * 5, to - u * 7 - n * 5}));
}

void Draw(QPainter& g, int number, int size) {
    // Pictures 1 and 11 return before the scale below, so their cells are laid out in real pixels
    // rather than grid units.
    if (number == 1 || number == 11) {
        Checkerboard(g, size, number == 1 ? QColor(0, 0, 255) : QColor(0, 192, 0),
                     QColor(255, 0, 255));
        return;
    }
    // Maps the 32-unit grid onto the pixmap: size 16 gives a factor of 0.5.
    g.scale(size / 32.0, size / 32.0);
    switch (number) {
    case 2: {
        const QPointF c(16, 16);
        // Each arrow starts 2 units off the centre diagonally and ends at a corner 3 units in from
        // the edges.
        Arrow(g, c + QPointF(-2, -2), QPointF(3, 3));
        Arrow(g, c + QPointF(2, -2), QPointF(29, 3));
        Arrow(g, c + QPointF(-2, 2), QPointF(3, 29));
        Arrow(g, c + QPointF(2, 2), QPointF(29, 29));
        break;
    }
    case 3:
        g.setPen(QPen(Qt::black, 2));
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRectF(5, 5, 22, 22));
        break;
    case 4: {
        QFont f(QStringLiteral("Sans"));
        f.setBold(true);
        f.setPixelSize(28);
        g.setFont(f);
        // A dark outline keeps the yellow mark readable on a light list.
        QPainterPath path;
        // The glyph becomes a path with its baseline at y 27, filled yellow and stroked dark.
        path.addText(QPointF(8, 27), f, QStringLiteral("?"));
        g.setPen(QPen(QColor(96, 80, 0), 1.5));
        g.setBrush(QColor(255, 255, 0));
        g.drawPath(path);
        break;
    }
    case 5:
    case 6: {
        Monitor(g, QColor(0, 0, 128));
        QFont f(QStringLiteral("Sans"));
        f.setBold(true);
        // ON at 10 pixels, OFF at 8, both centred in the monitor's 22 x 14 screen rectangle.
        f.setPixelSize(number == 5 ? 10 : 8);
        g.setFont(f);
        g.setPen(number == 5 ? QColor(255, 255, 0) : QColor(160, 160, 160));
        g.drawText(QRect(5, 6, 22, 14), Qt::AlignCenter,
                   number == 5 ? QStringLiteral("ON") : QStringLiteral("OFF"));
        break;
    }
    case 7:
        SheetWithLines(g, QColor(0, 176, 0));
        break;
    case 8:
        SheetWithLines(g, QColor(208, 0, 0));
        break;
    case 9:
        Monitor(g, QColor(0, 64, 224));
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(255, 224, 0));
        g.drawEllipse(QRectF(8, 8, 7, 7));                                            // sun
        g.drawPolygon(QPolygonF({QPointF(5, 20), QPointF(15, 12), QPointF(27, 20)})); // hill
        break;
    case 10: {
        Monitor(g, QColor(0, 224, 224));
        QPainterPath curve(QPointF(6, 17));
        curve.cubicTo(QPointF(11, 5), QPointF(19, 22), QPointF(26, 9));
        g.setPen(QPen(Qt::black, 1.5));
        g.setBrush(Qt::NoBrush);
        g.drawPath(curve);
        break;
    }
    // Unknown numbers draw nothing; ImageListPicture already turns away numbers outside 1..11.
    default:
        break;
    }
}

} // namespace

int ImageListNativeSize(int number) {
    return number == 1 ? 16 : 32;
}

QPixmap ImageListPicture(int number, int size) {
    if (number < 1 || number > kImageListCount) return {};
    // Zero or a negative size falls back to the native size: 16 for picture 1, 32 for the rest.
    if (size <= 0) size = ImageListNativeSize(number);
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter g(&pm);
    // Antialiasing only at 32 pixels and above, so 16-pixel pictures keep hard edges.
    g.setRenderHint(QPainter::Antialiasing, size >= 32);
    Draw(g, number, size);
    g.end();
    return pm;
}

QIcon ImageListIcon(int number) {
    QIcon icon;
    // Out of range gives an empty icon; otherwise both sizes are added so QIcon can pick the
    // nearer one.
    if (number < 1 || number > kImageListCount) return icon;
    icon.addPixmap(ImageListPicture(number, 16));
    icon.addPixmap(ImageListPicture(number, 32));
    return icon;
}

QPixmap MoveArrowPicture(int index) {
    QPixmap pm(24, 22);
    pm.fill(Qt::transparent);
    // An index outside 0..3 gives a fully transparent 24 x 22 pixmap, not a null one.
    if (index < 0 || index > 3) return pm;
    // Even indexes point up and indexes below 2 are red: index 3 is a grey down arrow.
    const bool up = index % 2 == 0;
    const bool active = index < 2;
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing, true);
    const QColor fill = active ? QColor(220, 0, 0) : QColor(160, 160, 160);
    const QColor edge = active ? QColor(110, 0, 0) : QColor(100, 100, 100);
    // Head and shaft, drawn pointing up and mirrored for down.
    QPolygonF shape({QPointF(12, 1), QPointF(23, 11), QPointF(16, 11), QPointF(16, 21),
                     QPointF(8, 21), QPointF(8, 11), QPointF(1, 11)});
    // Mirrors about y = 11: the tip (12, 1) moves to (12, 21) and the base at 21 moves to 1.
    if (!up)
        for (QPointF& pt : shape)
            pt.setY(22 - pt.y());
    g.setPen(QPen(edge, 1));
    g.setBrush(fill);
    g.drawPolygon(shape);
    g.end();
    return pm;
}

std::array<QLabel*, 4> MakeMoveArrows(QWidget* parent) {
    std::array<QLabel*, 4> arrows{};
    for (int i = 0; i < 4; ++i) {
        // Each label is a child of parent, which deletes it.
        auto* l = new QLabel(parent);
        l->setObjectName(QStringLiteral("Image19(%1)").arg(i));
        l->setPixmap(MoveArrowPicture(i));
        l->setFixedSize(24, 22);
        arrows[size_t(i)] = l;
    }
    // Starts inactive, with the grey pair showing.
    ShowMoveArrows(arrows, false);
    return arrows;
}

// Exactly one pair is visible after each call; all four pointers must be set.
void ShowMoveArrows(const std::array<QLabel*, 4>& arrows, bool active) {
    arrows[0]->setVisible(active);
    arrows[1]->setVisible(active);
    arrows[2]->setVisible(!active);
    arrows[3]->setVisible(!active);
}

} // namespace muralo
