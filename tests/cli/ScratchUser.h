#pragma once
// Scratch user folders for running the real program as another process:
// config, data, run (owner-only) and tmp, plus any the test names, and an
// environment that points the program at them, with no display of any kind
// and no stray "temp" folder.

#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <initializer_list>

namespace muralo::test {

inline QProcessEnvironment ScratchUserEnvironment(const TempFolder& dir,
                                                  std::initializer_list<const char*> more = {}) {
    for (const char* n : {"config", "data", "run", "tmp"})
        QDir().mkpath(dir.file(n));
    for (const char* n : more)
        QDir().mkpath(dir.file(n));
    QFile::setPermissions(dir.file("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.file("config"));
    env.insert("XDG_DATA_HOME", dir.file("data"));
    env.insert("XDG_RUNTIME_DIR", dir.file("run"));
    env.insert("TMPDIR", dir.file("tmp"));
    for (const char* n : {"DISPLAY", "WAYLAND_DISPLAY", "temp"})
        env.remove(n);
    return env;
}

} // namespace muralo::test
