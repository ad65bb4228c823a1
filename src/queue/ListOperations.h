#pragma once
// The queue list's behaviour: filling it from the open queue, the status
// pictures, the selection state and the commands that follow it, the row,
// key and mouse handling, the display-mode commands, and the status line.

#include "queue/QueueContext.h"

#include <functional>

namespace muralo {

// ImageList1 picture numbers used by the list.
enum StatusIcon : int {
    IconTiled = 1,         // tiled, not resized
    IconResized = 2,       // single image, resized
    IconSingle = 3,        // single image, not resized
    IconUnknown = 4,       // resizing could not be determined
    IconTiledResized = 11, // tiled and resized
};

// The status picture for a record under a queue's defaults.
int ImageStatusIcon(const ImageEntry& e, const QueueHeader& h);
inline int ImageStatusIcon(const Queue& q) {
    return ImageStatusIcon(q.CurrentEntry, q.Header);
}

// The row text for an image path: its file name with extension when
// fileNameOnly, else the whole path.
QString RowText(const QString& path, bool fileNameOnly);

// Rebuilds every row from the open queue, starting from a column width in
// twips that grows to the widest text. Records that cannot be read leave
// CurrentEntry as it was, and their row is built from that.
void FillQueueList(QueueContext& c, int startColumnWidth);
// The same, for the queue open: FileBusy is already held by the caller, the
// file is opened once for every record. False when a position names no
// slot, a slot past the end of the file or a record that cannot be read:
// the file is then not a sound queue.
bool FillQueueListHeld(QueueContext& c, int startColumnWidth);
// Half the list's width, rounded: what the display-mode and unsort
// commands pass.
int HalfListWidth(const QueueContext& c);

// Selection.
int FirstSelectedRow(const QueueContext& c, int from);
bool SeveralSelected(const QueueContext& c);
void UpdateSelectionCommands(QueueContext& c);
void ClearSelection(QueueContext& c);
void RefreshSelectionView(QueueContext& c);

// Events of the list, as the view reports them (rows 1-based).
void RowClicked(QueueContext& c, int row);
enum class ListKey { Enter, Space, Up, Down, Other };
void ListKeyDown(QueueContext& c, ListKey key);
void ListKeyUp(QueueContext& c, ListKey key);
// Returns true when the popup mnuQuePopup is to open (right button).
bool ListMouseUp(QueueContext& c, bool rightButton);
void ListDoubleClick(QueueContext& c);

// The display-mode commands mnuFileName (true) and mnuFullPath (false).
void SetDisplayMode(QueueContext& c, bool fileNameOnly);

// Shortens a path with "..." so that it is no wider than limit: folder
// names after the first keep characters go first, then characters from the
// end. textWidth measures in the same unit as limit.
QString FitPathToWidth(QString text, const std::function<int(const QString&)>& textWidth, int limit,
                       int keep);

// The name to show as the current wallpaper: the desktop's wallpaper
// value, or, when that is the program's own bitmap, the image it was made
// from (setting FileAlias).
QString ReadCurrentWallpaperName(QueueContext& c);
// The "Paper: " line from CurrentWallpaperName.
void UpdatePaperStatus(QueueContext& c);

} // namespace muralo
