#pragma once
// The program's command-line client, for key bindings, cron jobs and
// systemd timers:
//
//   muralo32 --command TimerOn|TimerOff|Change
//       sends one command to the running copy; exit 0 when it was
//       accepted, 1 when refused, 2 when no copy is running.
//   muralo32 --change [QUEUE] [--screen WIDTHxHEIGHT] [--desktop NAME]
//       one wallpaper change. With a copy running (and no QUEUE) it asks
//       that copy ("Change"); otherwise it opens the queue (QUEUE, else the
//       current queue), makes the change the timer would make, and exits 0
//       when the wallpaper changed, 1 when it did not. It shows no window:
//       every message goes to standard error. With --screen and the "file"
//       desktop it needs no display at all.
//
// A wrong use of either prints how to use them and exits 64.

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

namespace muralo {

struct ToolRequest {
    enum class Kind { None, Command, Change, Invalid };
    Kind kind = Kind::None;
    QString command;             // --command X
    QString queue;               // --change QUEUE
    std::optional<QSize> screen; // --screen WIDTHxHEIGHT
    QString desktop;             // --desktop NAME
    QString error;               // for Invalid
};

// Reads the arguments (the first is the program's own name).
ToolRequest ParseToolArguments(const QStringList& arguments);

// "1920x1080" -> 1920 x 1080; nullopt for anything else.
std::optional<QSize> ParseScreenSize(const QString& text);

constexpr int kToolUsageError = 64;

// Runs the client when the arguments ask for it: the exit code, or nullopt
// when the arguments are for the program itself. Call it before the
// toolkit's application object is made, so it runs without a display; it
// makes a non-graphical one of its own when there is none.
std::optional<int> RunCommandLineTool(const QStringList& arguments);

// The parts, with their stores and channel named (tests pass their own;
// empty means the user's own).
struct ToolPlaces {
    QString settingsPath;
    QString registryPath;
    QString socketPath;
};
int SendToolCommand(const QString& command, const ToolPlaces& places, QTextStream& errors);
int RunHeadlessChange(const ToolRequest& request, const ToolPlaces& places, QTextStream& errors);

} // namespace muralo
