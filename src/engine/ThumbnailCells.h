#pragma once
// The thumbnail window's cells: where each one lies in the 5 x 4 grid, the
// palettes of palette screens, and how a cell's picture is made from an
// image's record.
//
// A cell picture is made in three steps so that the slow middle one can run
// on a worker thread: PrepareCell reads the record on the interface thread
// (the queue file is only touched there), BuildCell decodes and scales on
// any thread, FinishCell writes a remade thumbnail back on the interface
// thread. MakeCellPicture runs the three in a row.

#include "app/Program.h"
#include "app/UserInterface.h"
#include "queue/Queue.h"

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <vector>

namespace muralo {

inline constexpr int kGridColumns = 5;
inline constexpr int kGridRows = 4;
inline constexpr int kGridCells = 20;
inline constexpr int kCellWidth = 88;
inline constexpr int kCellHeight = 100;
inline constexpr int kGridWidth = kCellWidth * kGridColumns; // 440
inline constexpr int kGridHeight = kCellHeight * kGridRows;  // 400
inline constexpr int kCellPictureSide = 74;                  // largest cell picture
inline constexpr int kPictureAreaSide = 78;
inline constexpr int kThumbnailWindowOuterWidth = 442;

// Cells are numbered 1 to 20, across then down.
inline int CellColumn(int cell) {
    return (cell - 1) % kGridColumns;
}
inline int CellRow(int cell) {
    return (cell - 1) / kGridColumns;
}
// The 78 x 78 area a cell's picture is centred in.
QRect CellPictureArea(int cell);
// The 81 x 15 name label.
QRect CellLabelRect(int cell);
// A picture of that size with its one-pixel border, centred in the area.
QRect CellPictureRect(int cell, QSize picture);
// The selection marker: the picture's rectangle grown by 2 on every side.
QRect SelectionMarkerRect(int cell, QSize picture);
// The size a thumbnail is shown at: fitted into 74 x 74, keeping its shape.
QSize CellPictureSize(QSize thumbnail);
// The scroll bar's maximum for a queue: one step per grid row.
inline int GridScrollMaximum(int imageCount) {
    return imageCount > 0 ? (imageCount - 1) / 5 : 0;
}

// ThumbnailPalette: 256 colours for 8-bit screens, 16 below.
const std::vector<QRgb>& ThumbnailPalette256();
const std::vector<QRgb>& ThumbnailPalette16();

// What the interface thread found in an image's record.
struct CellRequest {
    enum class Kind {
        Blank,     // no record, a busy queue file, or a missing image: a black picture
        NoPicture, // an extension that is no image type (already said)
        Stored,    // the record's thumbnail is up to date
        Make,      // the thumbnail is missing or older than the file
    };
    Kind kind = Kind::Blank;
    int Position = 0; // queue position
    int Slot = 0;
    QString Path; // trimmed
    int Format = 0;
    QByteArray Thumbnail; // Stored: the record's JPEG
    QDateTime FileTime;   // Make: the file's date before it was read
    // What the picture is fitted to, copied so a worker needs no program state.
    int ScreenDepth = 24;
    Rgb DesktopColor;
};

// What a worker made of a request.
struct CellBuilt {
    QImage Picture;            // the cell picture; null for none
    int Error = 0;             // load or thumbnail error to report for Path
    bool IconFallback = false; // an icon the component could not read
    bool Made = false;         // a new thumbnail to write back
    QByteArray Thumbnail;      // Made: the new thumbnail and the file's facts
    int Width = 0;
    int Height = 0;
    int Depth = 0;
};

// Steps 1 to 5: reads the record of a queue position (11 attempts), checks
// the file and its date. An extension of no image type is said here.
CellRequest PrepareCell(Program& p, UserInterface& ui, Queue& queue, int position);
// Steps 6 to 8, on any thread: decodes (straight to thumbnail size where
// the fast decoder takes the file), makes the thumbnail, scales the picture.
CellBuilt BuildCell(const CellRequest& request);
// Back on the interface thread: an error is shown, a remade thumbnail is
// written into the record (11 attempts, dropped silently after that) when
// the slot still holds that image. Returns the cell picture (null: none).
QImage FinishCell(Program& p, UserInterface& ui, Queue& queue, const CellRequest& request,
                  CellBuilt built);

// All of it at once: the cell picture of a queue position (0 or less for
// none).
QImage MakeCellPicture(Program& p, UserInterface& ui, Queue& queue, int position);

// The black 74 x 74 picture of a cell without an image.
QImage BlankCellPicture();

// The name a cell shows: the file name as it is (case names files here).
QString CellName(const QString& path);

} // namespace muralo
