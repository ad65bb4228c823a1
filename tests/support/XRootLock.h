#pragma once
// The X root window of the test display is one for every test program that
// ctest runs in parallel: a test that changes or reads back the root's
// background holds this lock while it does.

#include <QDir>
#include <QLockFile>
#include <QString>

namespace muralo::test {

class XRootLock {
public:
    explicit XRootLock(const QString& display)
        : lock_(QDir::tempPath() + QStringLiteral("/muralo32-xroot-") +
                QString(display).remove(u':').remove(u'/') + QStringLiteral(".lock")) {
        lock_.setStaleLockTime(0);
    }
    // Waits for the lock; false when it cannot be taken.
    bool lock() { return lock_.lock(); }

private:
    QLockFile lock_;
};

} // namespace muralo::test
