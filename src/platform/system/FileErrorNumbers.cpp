/*
 * Maps an errno value from a failed file call to the program's own file error number, looking at
 * the disk once to tell a missing folder from a missing file.
 */
#include "platform/system/FileErrorNumbers.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace muralo {

int FileErrorFromErrno(int err, const QString& path) {
    switch (err) {
    // No error gives 0, the same value as an errno with no number of its own.
    case 0:
        return 0;
    case ENOENT: {
        // A missing folder on the way is "path not found", a missing file
        // in an existing folder "file not found".
        const QString folder = QFileInfo(path).absolutePath();
        struct stat st {};
        // A folder that cannot be examined, or a name on the way that is not a folder, counts as a
        // missing path.
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return 76;
        return 53;
    }
    case ENOTDIR:
        return 76;
    case EACCES:
    case EPERM:
    case EROFS:
        return 70;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 61;
    case ENAMETOOLONG:
        return 52;
    case EINVAL:
    case EILSEQ:
        return 64;
    case EIO:
        return 57;
    case ENXIO:
    case ENODEV:
        return 68;
    case ENOMEDIUM:
    case ENOTCONN:
    case EHOSTDOWN:
    case ESTALE:
        return 71;
    case EBUSY:
    case ETXTBSY:
        return 55;
    case ENOMEM:
        return 7;
    case EISDIR:
    case ELOOP:
        return 75;
    // Any errno not listed maps to 0, so a caller cannot tell it apart from no error.
    default:
        return 0;
    }
}

} // namespace muralo
