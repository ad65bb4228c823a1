#pragma once

// Inputs that once failed, kept in fuzz/regressions beside tests/data.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace muralo::test {

inline QString Regression(const char* name) {
    return QStringLiteral(MURALO_TEST_DATA "/../../fuzz/regressions/") + QLatin1String(name);
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace muralo::test
