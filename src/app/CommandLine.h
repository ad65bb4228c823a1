#pragma once
// The program's one reader of its arguments, before anything starts:
//
//   muralo32 [QUEUE.qu2] [--desktop NAME]             the window program
//   muralo32 --command TimerOn|TimerOff|Change        one command to the running copy
//   muralo32 --change [QUEUE] [--screen WxH] [--desktop NAME]   one change, no window
//   muralo32 --autostart on|off                       start at login, or no longer
//   muralo32 --help | --version
//
// A request for help or the version is answered at once, a wrong use
// (an option nobody knows, a missing or bad value) prints the one usage text
// and exits 64, and a queue named on the command line becomes an absolute
// path, so the stored QueueName still names it from another folder.

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

namespace muralo {

// Exit code of a wrong use (BSD's EX_USAGE).
constexpr int kUsageExitCode = 64;

struct CommandLineRequest {
    enum class Kind { Program, Help, Version, WrongUse, Command, Change, Autostart };
    Kind kind = Kind::Program;
    QString queue;               // the queue named, absolute (Program, Change)
    QString desktop;             // --desktop NAME (Program, Change)
    std::optional<QSize> screen; // --screen WIDTHxHEIGHT (Change)
    QString command;             // --command X, as given
    bool autostartOn = false;    // --autostart on (off otherwise)
    QString error;               // what is wrong, for WrongUse
};

// Reads the arguments (the first is the program's own name). --help/-h
// anywhere wins, then --version. The value of an option that takes one is
// never taken for an option itself; the toolkit's own options (-platform,
// -style, ...) are known and passed over. `desktopNames` are the names
// --desktop accepts.
CommandLineRequest ReadCommandLine(const QStringList& arguments, const QStringList& desktopNames);

// How to start the program and its command-line client.
QString UsageText();
// "muralo32 " and the version number.
QString VersionText();

// Answers help and the version on `out` (exit 0), a wrong use with what is
// wrong and the usage on `errors` (exit 64). nullopt for the other kinds:
// the program goes on.
std::optional<int> AnswerCommandLine(const CommandLineRequest& request, QTextStream& out,
                                     QTextStream& errors);

// "1920x1080" -> 1920 x 1080; nullopt for anything else.
std::optional<QSize> ParseScreenSize(const QString& text);

// A queue path as given on the command line, surrounding double quotes
// removed, made absolute against the current folder. Empty stays empty.
QString AbsoluteQueuePath(const QString& commandLinePath);

} // namespace muralo
