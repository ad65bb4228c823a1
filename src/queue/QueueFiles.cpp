#include "queue/QueueFiles.h"

#include "app/Guards.h"
#include "app/PathHelpers.h"
#include "queue/ListOperations.h"
#include "queue/QueueJournal.h"
#include "queue/RawFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

namespace muralo {

QString QueueMissingMessage(const QString& path) {
    return QStringLiteral("The Queue file ") + path +
           QStringLiteral("does not exist or is on a disconnected drive.  Recommended procedure "
                          "is to change to a different queue or start a new one.");
}

QString BackupPath(const QString& queuePath) {
    return queuePath + QStringLiteral(".bak");
}

namespace {

// Said when a damaged file cannot be copied aside: it is then left alone.
QString NoBackupMessage(const QString& path) {
    return QStringLiteral("The Queue file ") + path +
           QStringLiteral(" cannot be loaded, and no copy of it could be kept, so it has been "
                          "left unchanged.  Recommended procedure is to change to a different "
                          "queue or start a new one.");
}

QString ForeignJournalMessage(const QString& path) {
    return QStringLiteral("The file ") + JournalPath(path) +
           QStringLiteral(" beside the queue was not written by you and cannot be removed.  The "
                          "queue is opened for reading only; ask the owner of the folder to "
                          "remove that file.");
}

QString RewriteFailedMessage(const QString& path) {
    return QStringLiteral("The Queue file ") + path +
           QStringLiteral(" could not be rewritten.  Recommended procedure is to change to a "
                          "different queue or start a new one.");
}

QString CopyFailedMessage(const QString& target, int error) {
    return QStringLiteral("The queue could not be copied to ") + target + QStringLiteral(": ") +
           WriteFailureReason(error) + QStringLiteral(".  The current queue has not been changed.");
}

QString FolderOf(const QString& path) {
    return StripTrailingSeparators(SplitPath(path).Folder);
}

bool IsFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// Keeps a damaged file beside it, under its backup name, before a new one
// is made: a rename, so its bytes are always in one of the two names. An
// empty file holds nothing worth keeping.
bool KeepBackup(const QString& path) {
    if (QFileInfo(path).size() == 0) return true;
    return RenameFile(path, BackupPath(path));
}

// Writes a header without the guard: the queue open holds FileBusy itself.
bool WriteHeaderHeld(const QString& path, const QueueHeader& h) {
    return JournaledWrite(path, 0, h.Encode());
}

void SetCurrentQueue(QueueContext& c, const QString& path) {
    c.p.QueueName = path;
    c.SaveSetting(QStringLiteral("QueueName"), path);
    c.view.QueueFileFolder = FolderOf(path);
}

void ShowQueueOptions(QueueContext& c) {
    const QueueHeader& h = c.queue.Header;
    const bool sequential = h.DisplayOrder == DisplayOrders::Sequential;
    c.view.SequentialChecked = sequential;
    c.view.StartFirstEnabled = sequential;
    c.view.StartFirstChecked = sequential && h.StartWithFirst == -1;
    c.p.GammaOnFlag = h.GammaOn != 0;
    c.view.GammaChecked = c.p.GammaOnFlag;
    c.view.NameSortChecked = h.SortByName != 0;
    c.view.Notify();
}

enum class OpenStep { Loaded, Failed, Corrupted };

// Reading the queue file's header, FileBusy held by the caller: an old .que
// file is handed back for conversion, a missing or foreign file is started
// afresh (a foreign one kept as a backup first), a header that cannot be read
// or repaired is corrupted.
OpenStep LoadQueueHeld(QueueContext& c, bool& askedToConvert, QString& convertFrom) {
    const QString path = c.queue.Path();
    // A write that a power loss cut short is finished first. A journal
    // somebody else put beside the queue is never applied; while it cannot
    // be removed, the queue is only read.
    bool foreign = false;
    RecoverInterruptedWrite(path, &foreign);
    c.queue.SetReadOnly(foreign);
    if (foreign) c.ui.MessageBox(ForeignJournalMessage(path));
    const bool exists = IsFile(path);
    QByteArray magic;
    if (exists) magic = ReadFileStart(path, 3);
    if (magic == "QUE") {
        askedToConvert = true;
        convertFrom = path;
        return OpenStep::Failed;
    }
    if (!exists || magic != "QU2") {
        if (exists && !KeepBackup(path)) {
            c.ui.MessageBox(NoBackupMessage(path));
            return OpenStep::Failed;
        }
        c.queue.ResetHeader();
        if (!WriteHeaderHeld(path, c.queue.Header))
            return IsFile(path) ? OpenStep::Corrupted : OpenStep::Failed;
    }
    if (!Queue::ReadHeaderFile(path, c.queue.Header)) return OpenStep::Corrupted;
    if (!c.queue.NormaliseHeader()) return OpenStep::Corrupted;
    return OpenStep::Loaded;
}

// Shows the open header and fills the list; false when the file turned
// out not to be a sound queue (a position naming no slot, or a record past
// its end or unreadable).
bool ShowOpenedQueue(QueueContext& c) {
    ShowQueueOptions(c);
    ShowQueueStatus(c, SplitPath(c.queue.Path()).BaseName);
    const size_t room = size_t(std::max<int>(c.queue.Header.ImageCount, 0) + 100);
    if (c.p.ShownFlags.size() < room) c.p.ShownFlags.resize(room);
    const bool sound = FillQueueListHeld(c, c.view.ListWidth - 50 * c.p.TwipsPerPixelX);
    std::fill(c.p.ShownFlags.begin(), c.p.ShownFlags.end(), false);
    c.p.SelectionState = Selection::Nothing;
    c.ui.RefreshPropertiesPanel();
    return sound;
}

} // namespace

void ChooseStartQueue(QueueContext& c, const QString& commandLine) {
    QString path;
    if (commandLine.isEmpty()) {
        path = c.settings.Read(c.p.SettingsSection, QStringLiteral("QueueName"), {});
    } else {
        path = commandLine;
        if (path.startsWith(u'"')) path.remove(0, 1);
        if (path.endsWith(u'"')) path.chop(1);
    }
    if (path.isEmpty() || !FileExists(path) ||
        path.right(3).compare(QLatin1String("QU2"), Qt::CaseInsensitive) != 0)
        path = c.p.ProgramFolder + QStringLiteral("/untitled.qu2");
    SetCurrentQueue(c, path);
}

bool OpenQueue(QueueContext& c) {
    FileBusyGuard busy(c.p);
    if (!busy.acquired()) return false;
    const QString path = c.queue.Path();
    bool askedToConvert = false;
    QString convertFrom;
    OpenStep step = LoadQueueHeld(c, askedToConvert, convertFrom);

    if (askedToConvert) {
        // An old queue under a new name: offer the conversion, then open
        // what it wrote. The conversion's own writes need the guard free.
        busy.Release();
        QString converted;
        if (!ConvertOldQueue(c, convertFrom, &converted)) return false;
        SetCurrentQueue(c, converted);
        return OpenQueue(c);
    }

    if (step == OpenStep::Failed && !IsFile(path)) {
        c.ui.MessageBox(QueueMissingMessage(path));
        return false;
    }
    if (step == OpenStep::Failed) return false;
    bool corrupted = step == OpenStep::Corrupted;
    for (;;) {
        if (corrupted) {
            if (!KeepBackup(path)) {
                c.ui.MessageBox(NoBackupMessage(path));
                return false;
            }
            c.ui.MessageBox(kQueueCorrupted);
            RemoveFile(path);
            c.queue.ResetHeader();
            if (!WriteHeaderHeld(path, c.queue.Header) ||
                !Queue::ReadHeaderFile(path, c.queue.Header) || !c.queue.NormaliseHeader()) {
                c.ui.MessageBox(IsFile(path) ? RewriteFailedMessage(path)
                                             : QueueMissingMessage(path));
                c.list.Clear();
                ShowQueueStatus(c, SplitPath(path).BaseName);
                return false;
            }
        }
        // A header that reads well but names records the file does not
        // hold is as corrupted as one that does not read.
        if (ShowOpenedQueue(c) || corrupted) return true;
        corrupted = true;
    }
}

void ChangeQueue(QueueContext& c) {
    if (ChangeRunning(c.p)) return;
    c.p.ChooserMode = ChooserModes::OpenQueue;
    // The chooser opens in the queue's folder with its name in the box.
    c.p.ChooserResult = c.ui.ChooseFile(ChooserModes::OpenQueue, c.queue.Path());
    QString chosen = c.p.ChooserResult;
    if (chosen.isEmpty()) return;
    const QString ext = SplitPath(chosen).Extension.toUpper();
    if (ext != u".QU2" && ext != u".QUE") return;
    if (!FileExists(chosen)) {
        c.ui.MessageBox(kQueueDoesNotExist);
        return;
    }
    if (ReadFileStart(chosen, 3) == "QUE") {
        QString converted;
        if (!ConvertOldQueue(c, chosen, &converted)) return;
        chosen = converted;
    }
    c.p.QueueName = chosen;
    c.view.QueueFileFolder = FolderOf(chosen);
    FlagScope busy(c.p.UiBusy);
    c.ui.ShowHourglass();
    c.SaveSetting(QStringLiteral("QueueName"), chosen);
    c.list.Clear();
    OpenQueue(c);
    busy.Release(); // what follows, the change at start included, runs unguarded
    ClearSelection(c);
    // The desktop's own value decides whether the wallpaper bitmap is still
    // in use; a bitmap nobody shows is removed.
    const QString desktop =
        ReadRegistryText(c.registry, HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Desktop"),
                         QStringLiteral("Wallpaper"));
    ReadCurrentWallpaperName(c);
    if (!c.p.TempBitmapPath.isEmpty() && IsFile(c.p.TempBitmapPath) &&
        desktop.compare(c.p.TempBitmapPath, Qt::CaseInsensitive) != 0)
        RemoveFile(c.p.TempBitmapPath);
    if (c.p.ChangeAtStart && c.hooks.NextWallpaper) c.hooks.NextWallpaper();
    c.ui.RestorePointer();
}

std::optional<QString> AskSaveQueuePath(QueueContext& c, const QString& proposed) {
    c.p.ChooserMode = ChooserModes::SaveQueue;
    c.p.ChooserResult = c.ui.ChooseFile(ChooserModes::SaveQueue, proposed);
    if (c.p.ChooserResult.isEmpty()) return std::nullopt;
    const PathParts parts = SplitPath(c.p.ChooserResult);
    const QString target = parts.Folder + parts.BaseName + QStringLiteral(".qu2");
    if (FileExists(target)) {
        const MsgAnswer a =
            c.ui.MessageBox(QStringLiteral("Overwrite existing ") + target + QStringLiteral(" ?"),
                            MsgButtons::YesNoCancel, MsgIcon::None, c.p.Title);
        if (a != MsgAnswer::Yes) return std::nullopt;
    }
    return target;
}

bool ConvertOldQueue(QueueContext& c, const QString& oldPath, QString* convertedPath) {
    const PathParts old = SplitPath(oldPath);
    if (c.ui.MessageBox(old.BaseName +
                            QStringLiteral(" is in an old format.  To use it will require "
                                           "converting to the newer .QU2 format.  Do you want "
                                           "this conversion done?"),
                        MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    const QString proposed =
        SplitPath(c.queue.Path()).Folder + old.BaseName + QStringLiteral(".QU2");
    const std::optional<QString> target = AskSaveQueuePath(c, proposed);
    if (!target) return false;

    auto fail = [&c] {
        c.ui.RestorePointer();
        c.ui.MessageBox(kConversionFailed);
        return false;
    };

    // The whole old file is read first, so it is never touched again.
    QByteArray oldBytes;
    {
        QFile f(oldPath);
        if (!f.open(QIODevice::ReadOnly)) return fail();
        oldBytes = f.readAll();
    }
    LegacyQueueHeader lh;
    if (!LegacyQueueHeader::Decode(oldBytes.constData(), oldBytes.size(), lh) ||
        lh.ImageCount < 0 || lh.ImageCount > kLegacyMaxOrder)
        return fail();

    QueueHeader& h = c.queue.ConversionHeader;
    h = QueueHeader{};
    h.Magic = QStringLiteral("QU2");
    h.LastShown = lh.LastShown;
    h.RelinkFolder = lh.RelinkFolder;
    h.AddFolder = lh.AddFolder;
    h.DisplayOrder = lh.DisplayOrder;
    h.GammaOn = lh.GammaOn;
    h.SortByName = lh.SortByName;
    h.ImageCount = lh.ImageCount;
    h.NoDefaultSound = 1;
    h.SpareOption = 1;
    h.FreeCount = kMaxImages;
    h.HeaderSpare = QString(QueueHeader::kHeaderSpareWidth, u' ');
    for (int i = 1; i <= kMaxImages; ++i)
        h.FreeList[i] = uint16_t(kMaxImages + 1 - i);

    // Written beside the target and renamed over it at the end, so a
    // conversion that fails leaves whatever was at the target.
    const QFileInfo ti(*target);
    const QString work =
        ti.absolutePath() + QStringLiteral("/.") + ti.fileName() + QStringLiteral(".converting");
    QFile::remove(work);
    if (!c.queue.SaveHeader(work, h)) {
        QFile::remove(work);
        return fail();
    }

    std::vector<int> failedSlots;
    for (int pos = 1; pos <= lh.ImageCount; ++pos) {
        const int r = lh.LegacyOrder[pos];
        const qint64 at = qint64(r) * kLegacyRecordBytes;
        LegacyImageEntry le;
        if (r < 1 || at >= oldBytes.size() ||
            !LegacyImageEntry::Decode(oldBytes.constData() + at, oldBytes.size() - at, le)) {
            QFile::remove(work);
            return fail();
        }
        ImageEntry e;
        e.Path = le.ImagePath();
        e.FileDate = le.FileDate;
        e.Tiled = le.Tiled;
        e.ColorDepth = le.ColorDepth;
        e.OriginX = le.OriginX;
        e.OriginY = le.OriginY;
        e.ImageWidth = le.ImageWidth;
        e.ImageHeight = le.ImageHeight;
        e.HasThumbnail = le.HasThumbnail;
        e.Thumbnail = le.Thumbnail;
        e.ResizeMethod = ResizeMethods::QueueDefault;
        e.ResizeTarget = 0;
        e.FixedWidth = int16_t(c.p.ScreenWidth);
        e.FixedHeight = int16_t(c.p.ScreenHeight);
        e.SoundOption = 0;
        c.queue.CurrentEntry = e;
        for (;;) {
            const int slot = c.queue.TakeFreeRecord(h, pos, work);
            if (slot > 0 && c.queue.WriteEntry(work, slot)) break;
            if (slot > 0) failedSlots.push_back(slot);
            if (int(failedSlots.size()) > 10 || slot == 0) {
                QFile::remove(work);
                return fail();
            }
        }
    }
    // Slots whose write failed go back on the free stack.
    for (int s : failedSlots) {
        h.FreeCount = int16_t(h.FreeCount + 1);
        h.FreeList[h.FreeCount] = uint16_t(s);
    }
    if (!c.queue.WriteHeader(work, h)) {
        QFile::remove(work);
        return fail();
    }
    if (QFileInfo(*target).absoluteFilePath() == QFileInfo(oldPath).absoluteFilePath() &&
        !KeepBackup(oldPath)) {
        QFile::remove(work);
        return fail();
    }
    // The converted file is on the disk before its name replaces the target.
    RawFile written;
    if (!written.OpenRead(work) || !written.Sync() || !written.Close() ||
        !RenameFile(work, *target)) {
        QFile::remove(work);
        return fail();
    }
    if (convertedPath) *convertedPath = *target;
    return true;
}

void StartNewQueue(QueueContext& c) {
    if (c.p.UiBusy || c.p.FileBusy || ChangeRunning(c.p)) return;
    QString target;
    std::optional<FlagScope> busy; // from the first name chosen until the queue is made current
    for (;;) {
        c.p.ChooserMode = ChooserModes::SaveQueue;
        c.p.ChooserResult =
            c.ui.ChooseFile(ChooserModes::SaveQueue, SplitPath(c.queue.Path()).Folder);
        if (c.p.ChooserResult.isEmpty()) return;
        if (!busy) busy.emplace(c.p.UiBusy);
        const PathParts parts = SplitPath(c.p.ChooserResult);
        target = parts.Folder + parts.BaseName + QStringLiteral(".qu2");
        if (!FileExists(target)) break;
        c.ui.MessageBox(kQueueExists);
    }
    c.ui.ShowHourglass();
    // The new file first: a queue its header could not be written to is
    // not made current, and leaves no empty file behind.
    QueueHeader fresh = c.queue.Header;
    ResetHeader(fresh, c.p.ProgramFolder);
    if (!c.queue.SaveHeader(target, fresh)) {
        const int error = c.queue.LastWriteError();
        RemoveFile(target);
        c.ui.RestorePointer();
        c.ui.MessageBox(FileNotSavedMessage(target, error));
        return;
    }
    SetCurrentQueue(c, target);
    busy.reset();
    c.queue.Header = fresh;
    c.queue.SetReadOnly(false); // a file of our own, whatever the last queue was
    c.list.Clear();
    ShowQueueStatus(c, SplitPath(target).BaseName);
    c.ui.RestorePointer();
}

void SaveQueueAs(QueueContext& c) {
    if (ChangeRunning(c.p)) return;
    const std::optional<QString> target = AskSaveQueuePath(c, c.queue.Path());
    if (!target) return;
    if (target->compare(c.queue.Path(), Qt::CaseInsensitive) == 0) return;
    int error = 0;
    if (!CopyFileReplacing(c.queue.Path(), *target, &error)) {
        c.ui.MessageBox(CopyFailedMessage(*target, error));
        return;
    }
    c.p.QueueName = *target;
    c.queue.SetReadOnly(false); // the copy is a file of our own
    ShowQueueStatus(c, SplitPath(*target).BaseName);
    c.SaveSetting(QStringLiteral("QueueName"), *target);
    c.view.QueueFileFolder = FolderOf(*target);
    c.view.Notify();
}

void DeleteQueueFile(QueueContext& c) {
    if (ChangeRunning(c.p)) return;
    const QString path = c.queue.Path();
    if (c.ui.MessageBox(QStringLiteral("Deleting Queue:\r\n") + path, MsgButtons::YesNoCancel,
                        MsgIcon::Question) != MsgAnswer::Yes)
        return;
    // No handle is ever held between accesses, so the file can go at once;
    // the flushed folder makes the removal last. A file that stays is said,
    // and stays the current queue.
    if (IsFile(path)) {
        if (!RemoveFile(path)) {
            c.ui.MessageBox(FileNotDeletedMessage(path, DiskRunning() ? errno : EIO));
            return;
        }
        FlushFolderOf(path);
    }
    ChangeQueue(c);
}

void ClearQueueFile(QueueContext& c) {
    if (ChangeRunning(c.p)) return;
    const QString path = c.queue.Path();
    if (!FileExists(path)) {
        c.ui.MessageBox(kClearMissing);
        return;
    }
    if (c.ui.MessageBox(kClearQuestion, MsgButtons::YesNo) != MsgAnswer::Yes) return;
    // A queue opened for reading only is not cleared either.
    if (c.queue.ReadOnly()) {
        c.ui.MessageBox(FileNotSavedMessage(path, EROFS));
        return;
    }
    RemoveFile(path);
    c.queue.ResetHeader();
    c.SaveHeaderOrSay();
    // The removal and the new file's name last through a power loss.
    FlushFolderOf(path);
    c.list.Clear();
    ShowQueueStatus(c, SplitPath(path).BaseName);
    if (c.hooks.ClearScreen) c.hooks.ClearScreen();
}

QStringList QueueFilesIn(const QString& folder) {
    if (folder.isEmpty()) return {};
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.qu2")});
    dir.setFilter(QDir::Files | QDir::Hidden);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList names;
    for (const QString& n : dir.entryList())
        if (!n.startsWith(u'.')) names << n; // our own work files
    return names;
}

void RebuildQueueFileMenu(QueueContext& c) {
    c.view.QueueFileMenu = QueueFilesIn(c.view.QueueFileFolder);
    c.view.Notify();
}

void OpenListedQueue(QueueContext& c, int i) {
    if (i < 0 || i >= c.view.QueueFileMenu.size() || ChangeRunning(c.p)) return;
    FlagScope busy(c.p.UiBusy);
    c.ui.ShowHourglass();
    const QString path = c.view.QueueFileFolder + u'/' + c.view.QueueFileMenu[i];
    c.p.QueueName = path;
    c.SaveSetting(QStringLiteral("QueueName"), path);
    c.list.Clear();
    OpenQueue(c);
    busy.Release(); // what follows, the change at start included, runs unguarded
    ClearSelection(c);
    if (c.p.ChangeAtStart && c.hooks.NextWallpaper) c.hooks.NextWallpaper();
    c.ui.RestorePointer();
}

void ShowQueueStatus(QueueContext& c, const QString& name) {
    c.view.QueueStatus = QStringLiteral("Q: ") + name + QStringLiteral(" (") +
                         QString::number(c.queue.Header.ImageCount) + QStringLiteral(" Files)");
    c.view.Notify();
}

bool IsUntitledQueue(const QString& path) {
    return path.right(12).compare(QLatin1String("UNTITLED.QU2"), Qt::CaseInsensitive) == 0;
}

namespace {
bool ValidFileName(const QString& name) {
    return name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0)) &&
           (name + QStringLiteral(".qu2")).toUtf8().size() <= 255;
}
} // namespace

NameResult NameUntitledQueue(QueueContext& c) {
    c.ui.RestorePointer();
    if (c.ui.MessageBox(kNameUntitledQuestion, MsgButtons::YesNo) != MsgAnswer::Yes)
        return NameResult::Declined;
    const QString folder = SplitPath(c.queue.Path()).Folder;
    for (;;) {
        const std::optional<QString> name =
            c.ui.InputBox(kNamePrompt, c.p.Title, QStringLiteral("Untitled"));
        if (!name || name->isEmpty()) return NameResult::Declined;
        const QString target = folder + *name + QStringLiteral(".qu2");
        if (FileExists(target)) {
            c.ui.MessageBox(*name +
                            QStringLiteral(" is already a queue name.  Please Click OK and try "
                                           "another name."));
            continue;
        }
        if (!ValidFileName(*name)) {
            c.ui.MessageBox(*name +
                            QStringLiteral(" is not a valid name for a file.  Click OK and try "
                                           "again."));
            continue;
        }
        if (!CopyFileReplacing(c.queue.Path(), target)) return NameResult::Failed;
        c.queue.SetReadOnly(false); // the copy is a file of our own
        ShowQueueStatus(c, *name);
        SetCurrentQueue(c, target);
        c.ui.ShowHourglass();
        return NameResult::Named;
    }
}

} // namespace muralo
