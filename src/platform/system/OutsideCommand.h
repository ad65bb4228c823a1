#pragma once
// Runs a desktop tool (gsettings, xfconf-query, swaymsg, ...) with an
// argument list, never through a shell, and a time limit, so a missing or
// stuck tool never holds the program up.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace muralo {

struct CommandResult {
    bool started = false;  // false when the program is missing or cannot run
    bool timedOut = false; // killed after the time limit
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray errors; // standard error

    bool ok() const { return started && !timedOut && exitCode == 0; }
    // One line for the log: program, arguments and what went wrong.
    QString describe(const QString& program, const QStringList& args) const;
};

struct CommandOptions {
    int timeoutMs = 5000;
    // Empty means the program's own environment.
    QProcessEnvironment environment;
};

CommandResult RunCommand(const QString& program, const QStringList& args,
                         const CommandOptions& options = {});

// True when the program can be found on PATH (or is an executable path).
bool CommandExists(const QString& program, const QProcessEnvironment& env = {});

} // namespace muralo
