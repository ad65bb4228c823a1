#include "app/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#ifndef MURALO_VERSION
#define MURALO_VERSION "unknown"
#endif

namespace muralo {

namespace {

// The program's options that take a value, and those that take none.
const QStringList kValueOptions = {QStringLiteral("--desktop"), QStringLiteral("--command"),
                                   QStringLiteral("--screen"), QStringLiteral("--autostart")};
const QStringList kFlagOptions = {QStringLiteral("--change")};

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
const QStringList kToolkitFlagOptions = {QStringLiteral("reverse"), QStringLiteral("nograb"),
                                         QStringLiteral("dograb"), QStringLiteral("widgetcount"),
                                         QStringLiteral("sync")};

// The toolkit's option name of an argument ("-style=fusion" -> "style"),
// empty when it is none of the toolkit's.
QString ToolkitOption(const QString& arg, bool& hasValue) {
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

ArgumentCheck CheckArguments(const QStringList& arguments) {
    ArgumentCheck check;
    bool version = false;
    QString unknown;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--help" || a == u"-h") {
            check.kind = ArgumentCheck::Kind::Help;
            return check;
        }
        if (a == u"--version") {
            version = true;
            continue;
        }
        if (kValueOptions.contains(a)) {
            ++i; // its value, whatever it looks like
            continue;
        }
        if (kFlagOptions.contains(a)) continue;
        // A lone dash and plain words are names, not options.
        if (!a.startsWith(u'-') || a.size() == 1) continue;
        bool inlineValue = false;
        const QString toolkit = ToolkitOption(a, inlineValue);
        if (!toolkit.isEmpty()) {
            if (!inlineValue && kToolkitValueOptions.contains(toolkit)) ++i;
            continue;
        }
        if (unknown.isEmpty()) unknown = a;
    }
    if (version) {
        check.kind = ArgumentCheck::Kind::Version;
    } else if (!unknown.isEmpty()) {
        check.kind = ArgumentCheck::Kind::UnknownOption;
        check.option = unknown;
    }
    return check;
}

QString UsageText() {
    return QStringLiteral(
        "usage: muralo32 [QUEUE.qu2] [--desktop auto|x11|gnome|kde|xfce|sway|file]\n"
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

std::optional<int> AnswerArgumentCheck(const ArgumentCheck& check, QTextStream& out,
                                       QTextStream& errors) {
    switch (check.kind) {
    case ArgumentCheck::Kind::Run:
        return std::nullopt;
    case ArgumentCheck::Kind::Help:
        out << UsageText();
        out.flush();
        return 0;
    case ArgumentCheck::Kind::Version:
        out << VersionText();
        out.flush();
        return 0;
    case ArgumentCheck::Kind::UnknownOption:
        errors << "muralo32: unknown option " << check.option << '\n' << UsageText();
        errors.flush();
        return kUsageExitCode;
    }
    return std::nullopt;
}

QString AbsoluteQueuePath(const QString& commandLinePath) {
    QString path = commandLinePath;
    if (path.startsWith(u'"')) path.remove(0, 1);
    if (path.endsWith(u'"')) path.chop(1);
    if (path.isEmpty()) return path;
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace muralo
