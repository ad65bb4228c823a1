#pragma once
// A scratch folder for one test, removed afterwards.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace muralo::test {

class TempFolder {
public:
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Writes bytes to a file in the folder and returns its path.
    QString write(const QString& name, const QByteArray& bytes) const {
        const QString p = file(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return p;
    }

private:
    QTemporaryDir dir_;
};

} // namespace muralo::test
