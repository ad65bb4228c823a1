/*
 * Tests the start-at-login entry in three ways: the text AutostartEntryText builds, the write and
 * removal inside a temporary config folder, and the built program run with --autostart. ExecLine
 * and Read pull an entry's Exec value and a file's text out for comparison. The failure cases
 * check the error text and also list the folder. A failed write therefore counts only if it leaves
 * nothing behind beyond what was already there: no partial entry and no temporary file.
 */
#include "app/Autostart.h"

#include "support/TempFolder.h"

#include <QDir>
#include <QProcess>
#include <QTextStream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace muralo::test {
namespace {

// Takes the first line that starts with "Exec=" and returns the text after it, or an empty string
// when no line does.
QString ExecLine(const QString& text) {
    for (const QString& line : text.split(u'\n'))
        if (line.startsWith(u"Exec=")) return line.mid(5);
    return {};
}

QString Read(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty text, so a comparison against the expected entry
    // fails instead of stopping the test.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Per these cases, a plain path stays bare and a space brings quotes. Inside the quotes, the
// literals show two backslashes before the dollar sign and four where the path had one backslash.
// A percent sign is doubled without quoting.
TEST(Autostart, ExecLineQuotesWhatTheSessionWouldSplitOrExpand) {
    const struct {
        QString path, exec;
    } cases[] = {
        {"/usr/bin/muralo32", "/usr/bin/muralo32"},
        {"/home/ann/My Programs/muralo32", "\"/home/ann/My Programs/muralo32\""},
        {"/opt/a$b/muralo32", "\"/opt/a\\\\$b/muralo32\""},
        {"/opt/back\\slash/muralo32", "\"/opt/back\\\\\\\\slash/muralo32\""},
        {"/opt/100%/muralo32", "/opt/100%%/muralo32"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExecLine(AutostartEntryText(c.path)), c.exec) << c.path.toStdString();
    const QString text = AutostartEntryText("/usr/bin/muralo32");
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nName=Muralo32 Wallpaper Manager\n"));
}

TEST(Autostart, OnWritesTheEntryOffRemovesIt) {
    TempFolder config;
    const QString folder = AutostartFolder(config.path());
    const QString entry = folder + "/muralo32.desktop";
    QString out;
    QTextStream errors(&out);
    // Any value other than "on" turns the entry off, and error text goes to out, which the test
    // finally requires to be empty.
    auto run = [&](const QString& value) {
        return RunAutostart(value == "on", config.path(), "/usr/bin/muralo32", errors);
    };
    EXPECT_EQ(run("on"), 0);
    EXPECT_EQ(Read(entry), AutostartEntryText("/usr/bin/muralo32"));
    // A second "on" replaces the entry (an old one pointing elsewhere too).
    config.write("autostart/muralo32.desktop", "[Desktop Entry]\nExec=/old/muralo32\n");
    EXPECT_EQ(run("on"), 0);
    EXPECT_EQ(Read(entry), AutostartEntryText("/usr/bin/muralo32"));
    // Hidden files are listed too, so a leftover temporary file from replacing the stale entry
    // would make this fail.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"muralo32.desktop"});
    EXPECT_EQ(run("off"), 0);
    EXPECT_FALSE(QFileInfo::exists(entry));
    // Removing an entry that is already gone still returns 0.
    EXPECT_EQ(run("off"), 0); // already off
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
}

TEST(Autostart, FailuresSayWhyAndLeaveNoPartOfAFile) {
    // Something in the way where the folder or the entry should be.
    {
        TempFolder config;
        // A plain file named autostart stands where the folder must be created, and the error has
        // to name it.
        config.write("autostart", "a file, not a folder");
        QString error;
        EXPECT_FALSE(WriteAutostartEntry(AutostartFolder(config.path()), "/usr/bin/m", error));
        EXPECT_TRUE(error.contains("autostart")) << error.toStdString();
    }
    {
        TempFolder config;
        const QString folder = AutostartFolder(config.path());
        // A folder with the entry's own name blocks both the write and the removal, and the
        // listing shows nothing else was created beside it.
        QDir().mkpath(folder + "/muralo32.desktop");
        QString error;
        EXPECT_FALSE(WriteAutostartEntry(folder, "/usr/bin/m", error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(RemoveAutostartEntry(folder, error));
        EXPECT_TRUE(QFileInfo(folder + "/muralo32.desktop").isDir());
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"muralo32.desktop"});
    }
    // A read-only folder keeps the entry it has (root writes anyway).
    if (::geteuid() != 0) {
        TempFolder config;
        const QString old = config.write("autostart/muralo32.desktop", "[Desktop Entry]\n");
        const QString folder = AutostartFolder(config.path());
        // Read and search without write: no file can be created or renamed into the folder. Write
        // permission is restored afterwards so the temporary folder can be deleted.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        QString error;
        EXPECT_FALSE(WriteAutostartEntry(folder, "/usr/bin/m", error));
        EXPECT_EQ(Read(old), "[Desktop Entry]\n");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"muralo32.desktop"});
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// The program itself, whose write is cut short by a file size limit (which
// binds root too): exit 1, the reason on standard error, nothing left.
TEST(Autostart, TheProgramReportsAFailedWrite) {
    TempFolder config;
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    proc.setProcessEnvironment(env);
    // Runs in the child before the program starts. With SIGXFSZ ignored, a write past the limit
    // fails with an error instead of killing the process. The 16-byte limit is shorter than the 33
    // characters of "[Desktop Entry]\nType=Application\n" alone.
    proc.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    proc.start(QStringLiteral(MURALO_BINARY), {"--autostart", "on"});
    ASSERT_TRUE(proc.waitForFinished(30000));
    EXPECT_EQ(proc.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(proc.readAllStandardError());
    EXPECT_TRUE(errors.startsWith("muralo32: start at login not set: ")) << errors.toStdString();
    const QString folder = AutostartFolder(config.path());
    // An empty listing means the cut-short write left no partial file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{});

    // Without the limit the same run writes an entry naming the program.
    proc.setChildProcessModifier({});
    proc.start(QStringLiteral(MURALO_BINARY), {"--autostart", "on"});
    ASSERT_TRUE(proc.waitForFinished(30000));
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    // The Exec value is the binary's canonical path, with symbolic links resolved.
    EXPECT_EQ(ExecLine(Read(folder + "/muralo32.desktop")),
              QFileInfo(QStringLiteral(MURALO_BINARY)).canonicalFilePath());
    proc.start(QStringLiteral(MURALO_BINARY), {"--autostart", "off"});
    ASSERT_TRUE(proc.waitForFinished(30000));
    EXPECT_EQ(proc.exitCode(), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

} // namespace
} // namespace muralo::test
