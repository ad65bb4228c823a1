/*
 * Turns the argument list into one CommandLineRequest in two passes. The loop sorts each argument
 * into a flag, a value slot, a plain word, or a toolkit option to skip, and it remembers the first
 * unknown option and the first option left without a value. A fixed order of checks then picks the
 * kind: version, unknown option, --command, --autostart, missing value, --desktop, --change, a
 * stray --screen, and finally the window program. AnswerCommandLine ends the program for help,
 * version and wrong use. ParseScreenSize and AbsoluteQueuePath shape the --screen value and the
 * queue path.
 */
#include "app/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#ifndef MURALO_VERSION
// Used when the build does not define the version, so VersionText always has text.
#define MURALO_VERSION "unknown"
#endif

namespace muralo {

namespace {

// The program's options that take a value, and those that take none.
const QStringList kValueOptions = {QStringLiteral("--desktop"), QStringLiteral("--command"),
                                   QStringLiteral("--screen"), QStringLiteral("--autostart")};

// The toolkit reads these itself, with one dash or two, some as name=value.
const QStringList kToolkitValueOptions = {QStringLiteral("platform"),
                                          QStringLiteral("platformpluginpath"),
                                          QStringLiteral("platformtheme"),
                                          QStringLiteral("plugin"),
                                          QStringLiteral("qwindowgeometry"),
                                          QStringLiteral("geometry"),
                                          QStringLiteral("qwindowicon"),
                                          QStringLiteral("icon"),
                                          QStringLiteral("qwindowtitle"),
                                          QStringLiteral("title"),
                                          QStringLiteral("session"),
                                          QStringLiteral("style"),
                                          QStringLiteral("stylesheet"),
                                          QStringLiteral("display"),
                                          QStringLiteral("name"),
                                          QStringLiteral("qmljsdebugger")};
// These take no value, so the argument after one is never skipped.
const QStringList kToolkitFlagOptions = {QStringLiteral("reverse"), QStringLiteral("nograb"),
                                         QStringLiteral("dograb"), QStringLiteral("widgetcount"),
                                         QStringLiteral("sync")};

// The toolkit's option name of an argument ("-style=fusion" -> "style"),
// empty when it is none of the toolkit's.
QString ToolkitOption(const QString& arg, bool& hasValue) {
    // Strips one or two leading dashes and cuts at the first "=": "--style=fusion" gives "style"
    // with hasValue true. "---style" leaves "-style", which matches no name.
    QString name = arg.mid(arg.startsWith(u"--") ? 2 : 1);
    hasValue = false;
    if (const int eq = name.indexOf(u'='); eq >= 0) {
        name.truncate(eq);
        hasValue = true;
    }
    if (kToolkitValueOptions.contains(name) || kToolkitFlagOptions.contains(name)) return name;
    return {};
}

} // namespace

CommandLineRequest ReadCommandLine(const QStringList& arguments, const QStringList& desktopNames) {
    using Kind = CommandLineRequest::Kind;
    CommandLineRequest r;
    bool version = false, change = false;
    QString unknown, missingValue;
    QStringList words;
    std::optional<QString> command, desktop, screen, autostart;
    // Index 0 is the program's own name.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Help returns at once, ahead of any error or option met earlier or later.
        if (a == u"--help" || a == u"-h") {
            r.kind = Kind::Help;
            return r;
        }
        if (a == u"--version") {
            version = true;
        } else if (a == u"--change") {
            change = true;
        } else if (kValueOptions.contains(a)) {
            // Only an option that is the last argument can lack a value. Just the first one is
            // recorded, and continue ends the loop because nothing follows it.
            if (i + 1 >= arguments.size()) {
                if (missingValue.isEmpty()) missingValue = a;
                continue;
            }
            // The next argument is taken even when it starts with a dash: "--desktop --change"
            // sets desktop to "--change". A repeated option keeps its last value.
            const QString value = arguments[++i]; // whatever it looks like
            auto& slot = a == u"--command"   ? command
                         : a == u"--desktop" ? desktop
                         : a == u"--screen"  ? screen
                                             : autostart;
            slot = value;
        } else if (!a.startsWith(u'-') || a.size() == 1) {
            // A lone dash and plain words are names, not options.
            words << a;
        } else {
            bool inlineValue = false;
            const QString toolkit = ToolkitOption(a, inlineValue);
            if (!toolkit.isEmpty()) {
                // A toolkit value option given without "=" swallows the next argument: "-style
                // fusion" skips "fusion". At the end of the list this moves past the end and the
                // loop stops.
                if (!inlineValue && kToolkitValueOptions.contains(toolkit)) ++i;
            } else if (unknown.isEmpty()) {
                unknown = a;
            }
        }
    }
    // Sets the wrong-use kind and reason and returns a copy of r, so each check can return it
    // directly.
    auto wrong = [&r](const QString& why) {
        r.kind = Kind::WrongUse;
        r.error = why;
        return r;
    };
    // Version wins over an unknown option and every other check.
    if (version) {
        r.kind = Kind::Version;
        return r;
    }
    if (!unknown.isEmpty()) return wrong(QStringLiteral("unknown option ") + unknown);

    // Each client goes alone.
    const QStringList args = arguments.mid(1);
    if (command && change) return wrong(QStringLiteral("--command and --change go alone"));
    // Only the exact pair ["--command", X] is accepted. A trailing --command with no value leaves
    // args with one element and fails here, so when the dereference is reached, command always
    // holds the value.
    if (command || missingValue == u"--command") {
        if (args.size() != 2 || args[0] != u"--command")
            return wrong(QStringLiteral("--command takes one command"));
        r.kind = Kind::Command;
        r.command = *command;
        return r;
    }
    // Only "--autostart on" or "--autostart off" with nothing else passes; any other word, or any
    // extra argument, is a wrong use.
    if (autostart || missingValue == u"--autostart") {
        if (args.size() != 2 || args[0] != u"--autostart" ||
            (args[1] != u"on" && args[1] != u"off"))
            return wrong(QStringLiteral("--autostart takes on or off and goes alone"));
        r.kind = Kind::Autostart;
        r.autostartOn = *autostart == u"on";
        return r;
    }
    // Any other option left without a value ends the command line here.
    if (!missingValue.isEmpty()) return wrong(missingValue + QStringLiteral(" needs a value"));
    if (desktop) {
        // The name must match one of desktopNames exactly, case included.
        if (!desktopNames.contains(*desktop))
            return wrong(QStringLiteral("--desktop is one of ") +
                         desktopNames.join(QStringLiteral(", ")));
        r.desktop = *desktop;
    }
    if (change) {
        r.kind = Kind::Change;
        if (screen) {
            // A malformed size is a wrong use here, not a value that is dropped.
            r.screen = ParseScreenSize(*screen);
            if (!r.screen) return wrong(QStringLiteral("--screen wants WIDTHxHEIGHT"));
        }
        // With no word the queue stays empty, because AbsoluteQueuePath keeps empty as empty.
        if (words.size() > 1) return wrong(QStringLiteral("one queue at most"));
        r.queue = AbsoluteQueuePath(words.value(0));
        return r;
    }
    // --screen is checked only after --change is ruled out, so here it always stands alone.
    if (screen) return wrong(QStringLiteral("--screen goes with --change"));
    // The window program takes the words as one name, as a launcher that
    // does not quote may split a path with spaces.
    r.kind = Kind::Program;
    // Words ["my", "pics.qu2"] become "my pics.qu2", made absolute; with no words the queue is
    // empty.
    r.queue = AbsoluteQueuePath(words.join(u' '));
    return r;
}

QString UsageText() {
    return QStringLiteral(
        "usage: muralo32 [QUEUE.qu2] [--desktop auto|x11|gnome|kde|xfce|lxqt|sway|file]\n"
        "       muralo32 --command TimerOn|TimerOff|Change\n"
        "       muralo32 --change [QUEUE.qu2] [--screen WIDTHxHEIGHT] [--desktop NAME]\n"
        "       muralo32 --autostart on|off\n"
        "       muralo32 --help | --version\n"
        "\n"
        "Without --command or --change the wallpaper manager starts (or the copy\n"
        "already running comes to the front), with the queue named or the last one.\n"
        "--command sends a command to the running copy; --change makes one\n"
        "wallpaper change without a window.\n");
}

QString VersionText() {
    return QStringLiteral("muralo32 ") + QStringLiteral(MURALO_VERSION) + u'\n';
}

std::optional<int> AnswerCommandLine(const CommandLineRequest& request, QTextStream& out,
                                     QTextStream& errors) {
    switch (request.kind) {
    case CommandLineRequest::Kind::Help:
        out << UsageText();
        out.flush();
        return 0;
    case CommandLineRequest::Kind::Version:
        out << VersionText();
        out.flush();
        return 0;
    case CommandLineRequest::Kind::WrongUse:
        errors << "muralo32: " << request.error << '\n' << UsageText();
        errors.flush();
        return kUsageExitCode;
    default:
        return std::nullopt;
    }
}

std::optional<QSize> ParseScreenSize(const QString& text) {
    // The pattern is anchored and takes one to five digits on each side of an x or X: " 1920x1080"
    // and "1920 x 1080" fail.
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,5})[xX]([0-9]{1,5})$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
    // Five digits still allow 99999, and zero passes the pattern, so "0x10" and "40000x1" are
    // rejected here.
    if (w < 1 || h < 1 || w > 32767 || h > 32767) return std::nullopt;
    return QSize(w, h);
}

QString AbsoluteQueuePath(const QString& commandLinePath) {
    QString path = commandLinePath;
    // A leading quote and a trailing quote are removed separately, so "\"a" also gives "a".
    if (path.startsWith(u'"')) path.remove(0, 1);
    if (path.endsWith(u'"')) path.chop(1);
    if (path.isEmpty()) return path;
    // A relative path is resolved against the current folder and cleaned: "../q.qu2" run from
    // /home/u/x gives /home/u/q.qu2.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace muralo
