#pragma once
// Shared by the fuzz targets: a toolkit application on the offscreen
// platform (image plugins, fonts), and a scratch folder for inputs that
// the code under test reads from files.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace muralo::fuzz {

inline void StartToolkit() {
    // Never destroyed: at exit the toolkit's own globals may already be gone.
    static QGuiApplication* app = nullptr;
    if (app) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Messages of the toolkit's decoders about each bad input are noise here.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
}

inline QTemporaryDir& Scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Writes the input to a file of that name in the scratch folder.
inline QString InputFile(const uint8_t* data, size_t size, const QString& name) {
    const QString path = Scratch().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

inline QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A broken promise of the code under test: stops the run like a crash.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

} // namespace muralo::fuzz
