/*
 * Makes the picture for one thumbnail cell and gives the cell's geometry. PrepareCell reads the
 * queue record and decides the request's kind: left as built for no position or an unusable file,
 * Stored when the record's thumbnail JPEG is still current, NoPicture for an unknown file type, or
 * Make. BuildCell decodes and scales the picture from the request alone, without Program or the
 * queue. FinishCell takes the .ICO fallback, reports any error, and writes a newly made thumbnail,
 * its size, depth and file date back into the record. MakeCellPicture runs the three in that
 * order.
 */
#include "engine/ThumbnailCells.h"

#include "app/PathHelpers.h"
#include "engine/FileErrors.h"
#include "engine/ImageOps.h"
#include "platform/imaging/ShrinkingDecoder.h"

namespace muralo {

QRect CellPictureArea(int cell) {
    // The picture area starts 5 pixels in from the cell's corner, and the label sits 84 pixels
    // below the cell's top.
    return {kCellWidth * CellColumn(cell) + 5, kCellHeight * CellRow(cell) + 5, kPictureAreaSide,
            kPictureAreaSide};
}

QRect CellLabelRect(int cell) {
    return {kCellWidth * CellColumn(cell) + 5, kCellHeight * CellRow(cell) + 84, 81, 15};
}

QRect CellPictureRect(int cell, QSize picture) {
    const QRect area = CellPictureArea(cell);
    // The 2 extra pixels give a 1-pixel frame on each side, and integer division centres the
    // framed picture in the area.
    const int w = picture.width() + 2, h = picture.height() + 2;
    return {area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h};
}

QRect SelectionMarkerRect(int cell, QSize picture) {
    return CellPictureRect(cell, picture).adjusted(-2, -2, 2, 2);
}

QSize CellPictureSize(QSize t) {
    // A thumbnail with an unknown or zero size gets a full square.
    if (t.width() < 1 || t.height() < 1) return {kCellPictureSide, kCellPictureSide};
    // The longer side becomes kCellPictureSide (S) and the other is scaled in proportion, at least
    // 1. For example, 400x100 gives S by S*100/400, and a square gives S by S.
    if (t.height() < t.width())
        return {kCellPictureSide, std::max(1, kCellPictureSide * t.height() / t.width())};
    return {std::max(1, kCellPictureSide * t.width() / t.height()), kCellPictureSide};
}

const std::vector<QRgb>& ThumbnailPalette256() {
    // The table is built once, on first use, and its order is the palette index. It holds 10 fixed
    // colours, 208 cube colours (6*6*6 = 216 less 8 corners), 14 greys, 14 dark colours and 10
    // more, which makes 256.
    static const std::vector<QRgb> table = [] {
        std::vector<QRgb> t = {qRgb(0, 0, 0),      qRgb(128, 0, 0),     qRgb(0, 128, 0),
                               qRgb(128, 128, 0),  qRgb(0, 0, 128),     qRgb(128, 0, 128),
                               qRgb(0, 128, 128),  qRgb(192, 192, 192), qRgb(192, 220, 192),
                               qRgb(166, 202, 240)};
        // The colour cube of six levels, red slowest, without its corners.
        const int levels[6] = {0, 40, 90, 142, 197, 255};
        // Black comes first in the table, and the other seven corner colours appear among the last
        // ten, so leaving the corners out of the cube avoids duplicates.
        for (int r : levels)
            for (int g : levels)
                for (int b : levels) {
                    const bool corner =
                        (r == 0 || r == 255) && (g == 0 || g == 255) && (b == 0 || b == 255);
                    if (!corner) t.push_back(qRgb(r, g, b));
                }
        // The greys run from 17 to 238 in steps of 17.
        for (int k = 1; k <= 14; ++k)
            t.push_back(qRgb(17 * k, 17 * k, 17 * k));
        const int dark[14][3] = {{24, 0, 8},   {66, 0, 16},  {24, 24, 8},  {16, 24, 41},
                                 {82, 0, 16},  {49, 16, 49}, {16, 41, 33}, {57, 24, 16},
                                 {0, 49, 49},  {66, 16, 49}, {33, 33, 66}, {49, 33, 33},
                                 {82, 16, 49}, {16, 49, 57}};
        for (const auto& d : dark)
            t.push_back(qRgb(d[0], d[1], d[2]));
        for (QRgb c : {qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128),
                       qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(0, 0, 255),
                       qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)})
            t.push_back(c);
        return t;
    }();
    return table;
}

const std::vector<QRgb>& ThumbnailPalette16() {
    // This table is used for screens below 8 bits.
    static const std::vector<QRgb> table = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
        qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    return table;
}

QImage BlankCellPicture() {
    // Failed cells and blank requests all get this black square.
    QImage blank(kCellPictureSide, kCellPictureSide, QImage::Format_RGB32);
    blank.fill(Qt::black);
    return blank;
}

QString CellName(const QString& path) {
    return SplitPath(path).NameAndExtension;
}

namespace {

constexpr int kTries = Queue::kSaveTries;

// A read is tried up to kTries times and fails only when every try fails.
bool readEntry(Queue& q, int slot) {
    for (int i = 0; i < kTries; ++i)
        if (q.ReadEntry(slot)) return true;
    return false;
}

// The thumbnail's JPEG as a cell picture.
QImage pictureFromThumbnail(const CellRequest& r, const QByteArray& jpeg, int& error) {
    Picbuf picture;
    picture.ImageFormat = FormatJpg;
    // PicNothingDone is not treated as a failure, here and after loading an image.
    if (int e = picture.LoadFromMemory(jpeg); e && e != PicNothingDone) {
        error = e;
        return BlankCellPicture();
    }
    // Fitting is decided from the decoded JPEG's own depth, and only for screens under 15 bits
    // whose depth is below the picture's.
    const bool fitToPalette = picture.ColorDepth() > r.ScreenDepth && r.ScreenDepth < 15;
    const QSize size = CellPictureSize({picture.Xresolution(), picture.Yresolution()});
    // A fresh Program passes the request's desktop colour to ResizeBuffer.
    Program colours;
    colours.DesktopColor = r.DesktopColor;
    Picbuf second;
    if (int e = ResizeBuffer(colours, picture, second, size.width(), size.height())) {
        error = e;
        return BlankCellPicture();
    }
    if (fitToPalette) {
        // Twenty pictures share one palette on a palette screen. Fitted
        // after scaling, which would bring other colours back.
        Picbuf palette;
        palette.Init(24, 1, 1, qRgb(0, 0, 0));
        // Screens of 8 to 14 bits get the 256-colour table, and shallower screens get the
        // 16-colour one.
        if (r.ScreenDepth >= 8)
            palette.CreatePalette(256, ThumbnailPalette256(), false);
        else
            palette.CreatePalette(16, ThumbnailPalette16(), false);
        picture.MatchPalette(palette);
    }
    return picture.Image();
}

// A loaded image's thumbnail, then its cell picture.
void thumbnailFromImage(const CellRequest& r, Picbuf& image, CellBuilt& out) {
    Picbuf thumb;
    ThumbnailFacts facts;
    // When encoding fails, Made stays false, so FinishCell writes nothing back.
    if (int e = EncodeThumbnail(thumb, image, facts)) {
        out.Error = e;
        out.Picture = BlankCellPicture();
        return;
    }
    // Made is set before the cell picture is decoded. If that decode sets Error, FinishCell still
    // returns before writing the record.
    out.Made = true;
    out.Thumbnail = facts.Jpeg;
    out.Width = facts.Width;
    out.Height = facts.Height;
    out.Depth = facts.Depth;
    out.Picture = pictureFromThumbnail(r, out.Thumbnail, out.Error);
}

} // namespace

CellRequest PrepareCell(Program& p, UserInterface& ui, Queue& queue, int position) {
    CellRequest r;
    r.ScreenDepth = p.ScreenDepth;
    r.DesktopColor = p.DesktopColor;
    // While a file operation is busy the cell gets position 0. Any position of 0 or less returns
    // the request as constructed, and no record is read.
    if (p.FileBusy) position = 0;
    r.Position = position;
    if (position <= 0) return r;
    r.Slot = queue.RecordOf(position);
    if (!readEntry(queue, r.Slot)) return r;
    const ImageEntry& e = queue.CurrentEntry;
    r.Path = e.Path.trimmed();
    QDateTime modified;
    // An unreadable record, an empty path, a missing file or an unreadable modification time all
    // return the request without a kind set here.
    if (r.Path.isEmpty() || !FileExists(r.Path) || FileModifiedTime(r.Path, modified) != 0)
        return r;
    // A stored thumbnail is reused only when the record's file date matches the file's
    // modification time and the thumbnail can be read; otherwise the thumbnail is made again.
    if (FileDateMatches(e.FileDate, modified) && StoredThumbnailReadable(e)) {
        r.kind = CellRequest::Kind::Stored;
        r.Thumbnail = e.Thumbnail;
        return r;
    }
    r.Format = ImageFormatOf(SplitPath(r.Path).Extension);
    if (r.Format == 0) {
        ui.MessageBox(r.Path + QStringLiteral(" is not a recognized file type."));
        // NoPicture makes BuildCell return a null picture with no error, so FinishCell shows and
        // writes nothing.
        r.kind = CellRequest::Kind::NoPicture;
        return r;
    }
    r.kind = CellRequest::Kind::Make;
    r.FileTime = modified;
    return r;
}

CellBuilt BuildCell(const CellRequest& r) {
    CellBuilt out;
    switch (r.kind) {
    case CellRequest::Kind::Blank:
        out.Picture = BlankCellPicture();
        return out;
    case CellRequest::Kind::NoPicture:
        // A NoPicture request gets a null QImage.
        return out;
    case CellRequest::Kind::Stored:
        out.Picture = pictureFromThumbnail(r, r.Thumbnail, out.Error);
        return out;
    case CellRequest::Kind::Make:
        break;
    }
    Picbuf image;
    if (r.Format == FormatPng) {
        // A PNG is decoded and shrunk row by row on two threads, straight to
        // thumbnail size, its image data inflated at once (faster; the
        // memory for the whole raw picture is given back at once too). A
        // JPEG is quicker still at 1/8 of its size through the decode hint,
        // which also serves every other format.
        const auto facts = ReadHeaderFacts(r.Path, ShrinkFormat::Png);
        // ShrinkTo is set only when the thumbnail is no larger than the image on both sides, so
        // small images load at full size. Whole inflation applies whenever the header says the
        // file is shrinkable.
        if (facts && facts->shrinkable) {
            const QSize thumb = ThumbnailSize(facts->size.width(), facts->size.height());
            if (thumb.isValid() && thumb.width() <= facts->size.width() &&
                thumb.height() <= facts->size.height())
                image.ShrinkTo = thumb;
            image.ShrinkInflate = PngInflate::Whole;
        }
    }
    if (r.Format == FormatHeif || r.Format == FormatAvif) {
        // Their planes go through the resampler band by band, straight to
        // thumbnail size.
        Picbuf probe;
        probe.FileName = r.Path;
        probe.ImageFormat = r.Format;
        const QSize size = probe.ReadImageSize();
        // When the size cannot be read, or the image is smaller than the thumbnail, ShrinkTo stays
        // empty and the file loads at full size.
        const QSize thumb = size.isValid() ? ThumbnailSize(size.width(), size.height()) : QSize();
        if (thumb.isValid() && thumb.width() <= size.width() && thumb.height() <= size.height())
            image.ShrinkTo = thumb;
    }
    const int e = LoadImageFile(image, r.Path, 0, r.Format, QSize(152, 114));
    image.ShrinkTo = QSize();
    if (e && e != PicNothingDone) {
        // Only .ICO files that fail to load go on to FinishCell's icon loader. Any other failure
        // gives a blank picture with the error.
        if (r.Format == FormatIco) {
            // The icon road (a picture of another kind named .ICO) is
            // taken when the cell is finished.
            out.IconFallback = true;
            return out;
        }
        out.Error = e;
        out.Picture = BlankCellPicture();
        return out;
    }
    thumbnailFromImage(r, image, out);
    return out;
}

QImage FinishCell(Program& p, UserInterface& ui, Queue& queue, const CellRequest& r,
                  CellBuilt built) {
    if (built.IconFallback) {
        Picbuf image;
        LoadIconImage(image, r.Path);
        // The result is reset so that the failed first load's flags do not carry over. An icon
        // that does not reach ImageState 1 counts as PicNotThisFormat.
        if (image.ImageState() == 1) {
            built = {};
            thumbnailFromImage(r, image, built);
        } else {
            built.Error = PicNotThisFormat;
            built.Picture = BlankCellPicture();
        }
    }
    // On an error the user is shown the message, the cell turns blank, and the record is left
    // unchanged.
    if (built.Error) {
        ShowFileError(ui, built.Error, r.Path);
        return BlankCellPicture();
    }
    // The record is written only when a thumbnail was made, the record can be read again, and it
    // still holds the same path as when PrepareCell read it.
    if (built.Made && readEntry(queue, r.Slot) && queue.CurrentEntry.Path.trimmed() == r.Path) {
        // The record is read, changed and written with nothing in between.
        ImageEntry& e = queue.CurrentEntry;
        e.ColorDepth = int16_t(built.Depth);
        e.ImageWidth = int16_t(built.Width);
        e.ImageHeight = int16_t(built.Height);
        e.HasThumbnail = -1;
        e.Thumbnail = built.Thumbnail;
        // The date from before the file was read: a file changed meanwhile
        // is seen as stale next time.
        e.FileDate = FileDateValue::FromDateTime(r.FileTime);
        // The write stops at the first success. If all kTries tries fail, nothing is reported.
        for (int i = 0; i < kTries; ++i)
            if (queue.WriteEntry(p.QueueName, r.Slot)) break;
    }
    return built.Picture;
}

QImage MakeCellPicture(Program& p, UserInterface& ui, Queue& queue, int position) {
    const CellRequest r = PrepareCell(p, ui, queue, position);
    return FinishCell(p, ui, queue, r, BuildCell(r));
}

} // namespace muralo
