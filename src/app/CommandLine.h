#pragma once
// The program's arguments before anything starts: a request for help or
// the version is answered at once, an option the program does not know is
// a wrong use, and a queue named on the command line becomes an absolute
// path, so the stored QueueName still names it from another folder.

#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

namespace muralo {

// Exit code of a wrong use (BSD's EX_USAGE).
constexpr int kUsageExitCode = 64;

struct ArgumentCheck {
    enum class Kind { Run, Help, Version, UnknownOption };
    Kind kind = Kind::Run;
    QString option; // the first option not known, for UnknownOption
};

// Looks through the arguments (the first is the program's own name) for
// --help/-h (anywhere), --version, and options nobody knows. The values
// of the options that take one are never taken for options themselves;
// the toolkit's own options (-platform, -style, ...) are known.
ArgumentCheck CheckArguments(const QStringList& arguments);

// How to start the program and its command-line client.
QString UsageText();
// "muralo32 " and the version number.
QString VersionText();

// Answers a check that is not Run: help and the version on `out` (exit 0),
// an unknown option and the usage on `errors` (exit 64). nullopt for Run:
// the program goes on.
std::optional<int> AnswerArgumentCheck(const ArgumentCheck& check, QTextStream& out,
                                       QTextStream& errors);

// A queue path as given on the command line, surrounding double quotes
// removed, made absolute against the current folder. Empty stays empty.
QString AbsoluteQueuePath(const QString& commandLinePath);

} // namespace muralo
