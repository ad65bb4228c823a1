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
// The arguments are read by app/CommandLine; a wrong use never gets here.

#include "app/CommandLine.h"

#include <QString>
#include <optional>

class QTextStream;

namespace muralo {

// Runs the client when the request is for it (Command, Change): the exit
// code, or nullopt for anything else. Call it before the toolkit's
// application object is made, so it runs without a display; it makes a
// non-graphical one of its own when there is none.
std::optional<int> RunCommandLineTool(const CommandLineRequest& request);

// The parts, with their stores and channel named (tests pass their own;
// empty means the user's own).
struct ToolPlaces {
    QString settingsPath;
    QString registryPath;
    QString socketPath;
};
int SendToolCommand(const QString& command, const ToolPlaces& places, QTextStream& errors);
int RunHeadlessChange(const CommandLineRequest& request, const ToolPlaces& places,
                      QTextStream& errors);

} // namespace muralo
