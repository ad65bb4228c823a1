/*
 * Paints the toolbar pictures and the dots button into transparent ARGB images with small helpers,
 * then converts them to pixmaps. All coordinates are pixel positions in a 32 x 32 or 16 x 16
 * canvas. Box fills between inclusive corners, and Line turns the pen off again, so fills and
 * polygons drawn after a line have no outline unless a pen is set. Pixels that are never painted
 * stay transparent.
 */
#include "ui/main/ToolbarArt.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

namespace muralo {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kLight(192, 192, 192);
const QColor kDark(128, 128, 128);
const QColor kYellow(255, 255, 0);
const QColor kDarkYellow(128, 128, 0);
const QColor kBlue(0, 0, 255);
const QColor kNavy(0, 0, 128);
const QColor kCyan(0, 255, 255);
const QColor kGreen(0, 160, 0);
const QColor kRed(255, 0, 0);
const QColor kDarkRed(128, 0, 0);

QImage Canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// Every painter works pixel-exact: no smoothing, 1-pixel pens.
void Prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
}

void Box(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c) {
    // Both corners are inclusive, so Box(p, 1, 1, 30, 24) covers 30 x 24 pixels.
    p.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), c);
}

void Line(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c) {
    p.setPen(QPen(c, 1));
    p.drawLine(x1, y1, x2, y2);
    // The pen is reset so the next fill or polygon is not outlined.
    p.setPen(Qt::NoPen);
}

// A small monitor (screen x 4..27, y 4..21) with a stand; the caller paints
// the screen contents.
void Monitor(QPainter& p, const QColor& screen) {
    // Raised bevel: white on the top and left, with grey then black on the bottom and right.
    Box(p, 1, 1, 30, 24, kLight);
    Line(p, 1, 1, 30, 1, kWhite);
    Line(p, 1, 1, 1, 24, kWhite);
    Line(p, 30, 2, 30, 24, kDark);
    Line(p, 2, 24, 30, 24, kDark);
    Line(p, 31, 1, 31, 25, kBlack);
    Line(p, 1, 25, 31, 25, kBlack);
    Box(p, 3, 3, 28, 22, kDark);
    Box(p, 4, 4, 27, 21, screen);
    Box(p, 11, 26, 20, 27, kDark);
    Box(p, 6, 28, 25, 30, kLight);
    Line(p, 6, 28, 25, 28, kWhite);
    Line(p, 5, 31, 26, 31, kBlack);
    Line(p, 26, 28, 26, 31, kBlack);
}

// Digits 1 to 9 in a 3 x 5 pixel font, rows top to bottom, 3 bits each.
const int kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Bits are read left to right through 4 >> b, so a row value of 5 lights the two outer columns.
// Each lit bit becomes a 2 x 2 block, which makes a digit 6 pixels wide and 10 tall. The table is
// indexed by the digit itself.
void Digit(QPainter& p, int d, int left, int top, const QColor& c) {
    for (int r = 0; r < 5; ++r)
        for (int b = 0; b < 3; ++b)
            if (kDigits[d][r] & (4 >> b)) {
                // Each font pixel is 2 x 1 wide for legibility at 24 x 24.
                Box(p, left + b * 2, top + r * 2, left + b * 2 + 1, top + r * 2 + 1, c);
            }
}

void DigitGrid(QPainter& p, const int order[9]) {
    // Cells have a white background, with grey grid lines at 0, 10, 20 and 31 in both directions.
    Box(p, 0, 0, 31, 31, kWhite);
    for (int i = 0; i <= 3; ++i) {
        const int at = i == 3 ? 31 : i * 10 + (i > 0 ? 0 : 0);
        Line(p, at, 0, at, 31, kDark);
        Line(p, 0, at, 31, at, kDark);
    }
    for (int i = 0; i < 9; ++i) {
        const int col = i % 3, row = i / 3;
        // Each digit starts 2 pixels right of and 1 pixel below its cell's corner. Odd digits are
        // navy and even ones dark red.
        Digit(p, order[i], col * 10 + 2, row * 10 + 1, order[i] % 2 ? kNavy : kDarkRed);
    }
}

} // namespace

QPixmap DrawToolbarPicture(ToolbarPicture which) {
    QImage img = Canvas(32, 32);
    QPainter p(&img);
    Prepare(p);
    switch (which) {
    case ToolbarPicture::AddImage: {
        // Back of the folder with its tab.
        Box(p, 2, 9, 9, 11, kDarkYellow);
        Box(p, 2, 11, 24, 28, kDarkYellow);
        Box(p, 3, 12, 23, 27, QColor(224, 192, 0));
        // Open front flap.
        p.setBrush(kYellow);
        // A pen is set only for the flap's outline and is cleared straight after.
        p.setPen(QPen(kBlack, 1));
        p.drawPolygon(QPolygon({QPoint(2, 28), QPoint(8, 17), QPoint(30, 17), QPoint(24, 28)}));
        p.setPen(Qt::NoPen);
        // Curved arrow coming into the folder from above.
        Line(p, 14, 4, 21, 4, kGreen);
        Line(p, 13, 5, 22, 5, kGreen);
        Line(p, 22, 6, 23, 7, kGreen);
        Line(p, 23, 8, 23, 11, kGreen);
        Line(p, 22, 6, 22, 11, kGreen);
        // These rows shrink from 8 to 2 pixels wide to form an arrowhead pointing down into the
        // folder.
        Box(p, 19, 11, 26, 11, kGreen);
        Box(p, 20, 12, 25, 12, kGreen);
        Box(p, 21, 13, 24, 13, kGreen);
        Box(p, 22, 14, 23, 14, kGreen);
        Line(p, 12, 6, 13, 6, kGreen);
        Line(p, 11, 7, 11, 8, kGreen);
        break;
    }
    case ToolbarPicture::RandomOrder: {
        const int order[9] = {7, 2, 9, 4, 1, 6, 3, 8, 5};
        DigitGrid(p, order);
        break;
    }
    case ToolbarPicture::SequenceOrder: {
        const int order[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        DigitGrid(p, order);
        break;
    }
    case ToolbarPicture::ChangeNow: {
        Monitor(p, kBlue);
        // The pen is still off from Monitor's last Line, so the bolt has no outline.
        p.setBrush(kYellow);
        p.drawPolygon(QPolygon({QPoint(18, 4), QPoint(10, 13), QPoint(15, 13), QPoint(11, 21),
                                QPoint(21, 11), QPoint(16, 11), QPoint(21, 4)}));
        break;
    }
    case ToolbarPicture::ClearScreen: {
        Monitor(p, kCyan);
        // A pen lying across the screen from lower left to upper right.
        for (int i = 0; i < 18; ++i) {
            // Steps one pixel right and one up per turn, from (7, 22) to (24, 5), each step a 2 x
            // 2 block. The first three blocks are black for the tip, the next two grey, and the
            // rest red.
            const int x = 7 + i, y = 22 - i;
            Box(p, x, y - 1, x + 1, y, i < 3 ? kBlack : (i < 5 ? kLight : kRed));
        }
        Box(p, 24, 3, 26, 5, kDarkRed);
        break;
    }
    case ToolbarPicture::Help: {
        // A bold question mark, blue with a dark edge.
        const QColor edge = kNavy, face = kBlue;
        auto mark = [&](int dx, int dy, const QColor& c) {
            Box(p, 10 + dx, 3 + dy, 21 + dx, 6 + dy, c);
            Box(p, 7 + dx, 6 + dy, 12 + dx, 11 + dy, c);
            Box(p, 19 + dx, 6 + dy, 24 + dx, 14 + dy, c);
            Box(p, 15 + dx, 14 + dy, 22 + dx, 17 + dy, c);
            Box(p, 13 + dx, 17 + dy, 18 + dx, 21 + dy, c);
            Box(p, 13 + dx, 24 + dy, 18 + dx, 28 + dy, c);
        };
        // The edge copy is drawn first, one pixel down and right, and the face goes over it, so
        // only a 1-pixel dark rim shows on the lower and right sides.
        mark(1, 1, edge);
        mark(0, 0, face);
        break;
    }
    case ToolbarPicture::ProgramIcon: {
        Monitor(p, QColor(0, 128, 255));
        p.setBrush(kGreen);
        // Hills whose lower edge lies on the screen's bottom row, y 21, with the yellow box as a
        // sun.
        p.drawPolygon(QPolygon({QPoint(4, 21), QPoint(10, 13), QPoint(15, 18), QPoint(20, 11),
                                QPoint(27, 19), QPoint(27, 21)}));
        Box(p, 20, 6, 23, 8, kYellow);
        break;
    }
    }
    // The painter must be finished before the image is turned into a pixmap.
    p.end();
    return QPixmap::fromImage(img);
}

QPixmap DrawDotsButton() {
    QImage img = Canvas(16, 16);
    QPainter p(&img);
    Prepare(p);
    // The same bevel as the monitor at 16 x 16: white top and left, grey inside and black outside
    // on the bottom and right. Three 2 x 2 dots sit near the bottom.
    Box(p, 0, 0, 15, 15, kLight);
    Line(p, 0, 0, 14, 0, kWhite);
    Line(p, 0, 0, 0, 14, kWhite);
    Line(p, 1, 14, 14, 14, kDark);
    Line(p, 14, 1, 14, 14, kDark);
    Line(p, 0, 15, 15, 15, kBlack);
    Line(p, 15, 0, 15, 15, kBlack);
    for (int x : {4, 7, 10})
        Box(p, x, 10, x + 1, 11, kBlack);
    p.end();
    return QPixmap::fromImage(img);
}

} // namespace muralo
