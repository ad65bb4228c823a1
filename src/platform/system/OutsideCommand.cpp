/*
 * Runs outside programs without a shell. The program is first resolved to a full path, using the
 * PATH of the environment it will run with, and only then started with QProcess. The start and the
 * finish each get the full time limit, so a call can take up to twice timeoutMs. The CommandResult
 * records whether it started, whether it timed out, the exit code and both output streams, and
 * describe() turns that into one log line.
 */
#include "platform/system/OutsideCommand.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace muralo {

QString CommandResult::describe(const QString& program, const QStringList& args) const {
    QString what;
    if (!started)
        what = QStringLiteral("could not be started");
    else if (timedOut)
        what = QStringLiteral("did not finish in time");
    else
        what = QStringLiteral("exited with %1").arg(exitCode);
    // For example "gsettings get a b: exited with 1", with any standard error appended in
    // brackets.
    QString line = program + u' ' + args.join(u' ') + QStringLiteral(": ") + what;
    const QString err = QString::fromLocal8Bit(errors).trimmed();
    // Only the first 300 characters of standard error are kept, so the line stays one readable log
    // entry.
    if (!err.isEmpty()) line += QStringLiteral(" (") + err.left(300) + u')';
    return line;
}

namespace {

// The program's full path, looked up on the PATH the command will run with.
QString resolve(const QString& program, const QProcessEnvironment& env) {
    if (program.isEmpty()) return {};
    // A name with a slash is taken as a path and is not searched for on PATH.
    if (program.contains(u'/')) {
        const QFileInfo fi(program);
        return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    }
    // An empty environment means the child inherits this process's, so this process's PATH
    // applies.
    const QString pathVar =
        env.isEmpty() ? qEnvironmentVariable("PATH") : env.value(QStringLiteral("PATH"));
    const QStringList dirs = pathVar.split(u':', Qt::SkipEmptyParts);
    // An empty list would make findExecutable search the system PATH, which the command would not
    // run with.
    if (dirs.isEmpty()) return {};
    return QStandardPaths::findExecutable(program, dirs);
}

} // namespace

bool CommandExists(const QString& program, const QProcessEnvironment& env) {
    return !resolve(program, env).isEmpty();
}

CommandResult RunCommand(const QString& program, const QStringList& args,
                         const CommandOptions& options) {
    CommandResult result;
    const QString exe = resolve(program, options.environment);
    // The result stays at started = false.
    if (exe.isEmpty()) return result;
    QProcess proc;
    if (!options.environment.isEmpty()) proc.setProcessEnvironment(options.environment);
    // A tool that reads input gets end-of-file at once instead of waiting for it.
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.start(exe, args, QIODevice::ReadOnly);
    if (!proc.waitForStarted(options.timeoutMs)) return result;
    result.started = true;
    if (!proc.waitForFinished(options.timeoutMs)) {
        result.timedOut = true;
        // Output is not collected after a kill. The short wait collects the killed process.
        proc.kill();
        proc.waitForFinished(1000);
        return result;
    }
    result.output = proc.readAllStandardOutput();
    result.errors = proc.readAllStandardError();
    // A crash reports -1, so ok() is false even if the crash left an exit code of 0.
    result.exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    return result;
}

} // namespace muralo
