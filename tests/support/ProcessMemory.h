#pragma once
// What a test process holds in memory, for the tests that measure a
// decode's peak in a child process.

#include <QByteArray>
#include <QFile>
#include <QList>

namespace muralo::test {

// Under AddressSanitizer the process holds the sanitizer's own memory too,
// so peak-memory checks are skipped there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// A line of /proc/self/status in kB, e.g. VmRSS or VmHWM (the peak).
inline qint64 StatusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace muralo::test
