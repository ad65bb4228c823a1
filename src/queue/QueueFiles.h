#pragma once
// Queue files: choosing the start queue, opening a queue, the "&File" menu
// commands that create, change, copy, delete and clear queue files, the
// queue-file menu, the conversion of old .que files, naming the untitled
// queue, and the queue status label.
//
// Before the program re-initialises a file that is not a queue or
// deletes one that is corrupted, it keeps the old file beside it as
// NAME.qu2.bak.

#include "queue/QueueContext.h"

#include <optional>

namespace muralo {

// Messages, word for word.
QString QueueMissingMessage(const QString& path);
inline const QString kQueueCorrupted = QStringLiteral(
    "Your Queue file has been corrupted and cannot be loaded.  It will be cleared, and you "
    "will need to rebuild it.");
inline const QString kQueueDoesNotExist = QStringLiteral("Queue does not exist.");
inline const QString kConversionFailed =
    QStringLiteral("An error occurred and the conversion could not be completed.");
inline const QString kQueueExists =
    QStringLiteral("That queue exists.  You must use a unique name.");
inline const QString kClearMissing = QStringLiteral(
    "The queue file does not exist.  Recommended procedure is to change to another queue or "
    "start a new queue.");
inline const QString kClearQuestion = QStringLiteral("Clearing queue.  Are you sure?");
inline const QString kNameUntitledQuestion = QStringLiteral(
    "Your queue (wallpaper list) is currently 'Untitled.'  Would you like to give it a "
    "distinctive name?  You may also name it later by choosing the 'Queue - Save As' "
    "function.");
inline const QString kNamePrompt = QStringLiteral("Please provide a unique name for this queue:");

// The backup kept before a damaged file is replaced: path + ".bak".
QString BackupPath(const QString& queuePath);

// Sets the current queue at start-up from the command line (may be empty,
// may be in double quotes) or the setting QueueName; falls back to
// "untitled.qu2" in the program folder. Saves QueueName.
void ChooseStartQueue(QueueContext& c, const QString& commandLine);

// Opens the current queue: reads and repairs its header, shows its options
// and fills the list. True when the queue was loaded.
bool OpenQueue(QueueContext& c);

// mnuChangeQueue / mnuPopQueue; also after Delete Queue File.
void ChangeQueue(QueueContext& c);

// Converts an old .que file into a new .qu2 file the person chooses. True
// when the converted file was written; its path is then in convertedPath.
// The old file is never changed.
bool ConvertOldQueue(QueueContext& c, const QString& oldPath, QString* convertedPath = nullptr);

// The Save Queue chooser and the overwrite question. The target path
// (folder, base name, ".qu2"), or nullopt.
std::optional<QString> AskSaveQueuePath(QueueContext& c, const QString& proposed = {});

// The "&File" menu commands.
void StartNewQueue(QueueContext& c);   // mnuQueStart
void SaveQueueAs(QueueContext& c);     // mnuQueSaveAs
void DeleteQueueFile(QueueContext& c); // mnuQueDelete
void ClearQueueFile(QueueContext& c);  // mnuClearQueue

// The queue-file menu: the ".qu2" files of a folder in alphabetical order.
QStringList QueueFilesIn(const QString& folder);
// Rebuilds view.QueueFileMenu from the queue-file list's folder.
void RebuildQueueFileMenu(QueueContext& c);
// mnuQLst(i): opens entry i of the menu last built.
void OpenListedQueue(QueueContext& c, int i);

// Label1: "Q: name (N Files)".
void ShowQueueStatus(QueueContext& c, const QString& name);

enum class NameResult { Named, Declined, Failed };
// Offers to name the untitled queue after its first image was added.
NameResult NameUntitledQueue(QueueContext& c);
// True when the current queue is the untitled one (last 12 characters).
bool IsUntitledQueue(const QString& path);

} // namespace muralo
