#pragma once
// Editing the current queue: adding images (from the file chooser or
// dropped on the main window), removing them from the queue and the disk,
// pointing them at another folder, moving them up and down with the
// auto-repeating arrows, sorting the list, and the start-with-first option.
//
// Everything works on the open header and CurrentEntry and keeps the queue
// list in step: every row's tag is its queue position, and rows are added,
// removed, exchanged and renumbered together with the header's Order.

#include "app/PathHelpers.h"
#include "queue/QueueContext.h"

#include <QStringList>
#include <functional>

namespace muralo {

// Messages, word for word.
inline const QString kQueueFullMessage = QStringLiteral(
    "There are 6,000 entries in this queue.  Muralo32 cannot support more, so addtional files "
    "are not allowed.");
inline const QString kAddFailedMessage =
    QStringLiteral("An error occurred and the file was not added");
QString UnableToDeleteMessage(const QString& path);
// Said when the queue file could not be changed to remove an image.
QString RemoveFailedMessage(const QString& image, int error);
QString PathTooLongMessage(const QString& path);
// The message window's text while a file is added.
QString LoadingText(const QString& baseName);

// True for the extensions of the image files the program reads (".TIF",
// ".TGA", ".BMP", ".RLE", ".GIF", ".PCX", ".JPG", ".ICO", ".PNG", ".JPEG",
// ".JPE", ".JFIF", ".TIFF", ".WEBP", ".AVIF", ".HEIC", ".HEIF", ".JXL", any
// case, with or without the dot). The same rule as the rendering's format codes,
// kept here because adding must not depend on the layers above.
bool IsImageExtension(const QString& extension);

// Calls into the windows above the queue layer.
struct EditingHooks {
    std::function<void()> CloseThumbnailWindow; // the chooser's add closes it
};

enum class AddResult { Added, NotAdded, Error };

// Adds one image at the end of the queue: its record, its row and the
// header. NotAdded when the queue is full (after the limit message) or the
// file is missing or a folder; Error when the record could not be written
// (the header is then as before) or naming the untitled queue failed.
AddResult AddImage(QueueContext& c, const PathParts& image);

// The chooser's result: one full path, or the first file's full path and,
// for each further file of the same folder, a TAB and its name. Saves the
// folder as AddFolder and adds the image files in order.
void AddImageList(QueueContext& c, const QString& chooserResult, const EditingHooks& hooks = {});
// menuadd / Image9: the chooser in Add mode, then AddImageList.
void AddCommand(QueueContext& c, const EditingHooks& hooks = {});

// Files dropped on the main window, full paths in drop order. Folders and
// other types are skipped; rows join a sorted list in their sorted places.
void AddDroppedFiles(QueueContext& c, const QStringList& paths);

// mnuPopDelete / MenuDelt: asks the delete dialog (when the focused image's
// file exists) and removes every selected image.
void RemoveCommand(QueueContext& c);
// Removes the image at a queue position, from the queue only or with its
// file; a cancelled choice does nothing. False when the queue file could
// not be changed: that is reported, and the queue and the image's file
// are left as they were.
bool RemoveImage(QueueContext& c, int position, DeleteChoice choice);

// mnuReLink: the folder chooser, then RelinkSelected.
void RelinkCommand(QueueContext& c);
// Points every selected image at the folder of the chooser's result.
void RelinkSelected(QueueContext& c, const QString& chooserResult);

// The last selected row at or before from (1-based), or -1; a from above
// the row count is first lowered to it, in the caller's variable too.
int LastSelectedRow(const QueueContext& c, int& from);

// mnuNameSort and mnuUnSort.
void SortQueueList(QueueContext& c);
void UnsortQueueList(QueueContext& c);
// mnuStartFirst (sequential order only).
void ToggleStartWithFirst(QueueContext& c);

// Moves the selected rows one place up or down; a selected row at
// the edge, or one next to a selected row that stays, stays too. Nothing
// happens in a sorted list. True when the repeat timer is to run again.
bool MoveSelected(QueueContext& c, MoveArrow direction);

// The move arrows and Timer4: idle (released, stopped); pressed
// (up or down, running at 1 ms, then 500 ms, then 50 ms); released.
// The window owns the timer and follows Running and Interval after each
// call.
struct MoveRepeat {
    MoveArrow Direction = MoveArrow::Released;
    int Interval = 0; // ms
    bool Running = false;
};
// Image19(0) (up) or Image19(1) (down) pressed.
void MoveArrowPressed(MoveRepeat& m, MoveArrow direction);
// The arrow released.
void MoveArrowReleased(MoveRepeat& m);
// One tick of Timer4. Returns the row to scroll into view, or 0.
int MoveTick(QueueContext& c, MoveRepeat& m);

} // namespace muralo
