#pragma once
// Simulated power loss and full disks for the program's file writes: set
// through the write seam every file write of the program passes.

#include "platform/store/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace muralo::test {

// The machine stops once `budget` bytes have been written: the write that
// crosses the line lands only its first part, and nothing after it
// reaches the disk.
class PowerCut : public WriteFaults {
public:
    explicit PowerCut(qint64 budget) : budget_(budget) {}
    qint64 Admit(int, qint64, qint64 size, int& error) override {
        if (off_) return 0;
        if (size <= budget_) {
            budget_ -= size;
            return size;
        }
        const qint64 landed = budget_;
        budget_ = 0;
        off_ = true;
        error = EIO;
        return landed;
    }
    bool Running() const override { return !off_; }
    bool tripped() const { return off_; }

private:
    qint64 budget_;
    bool off_ = false;
};

// A full disk: bytes that overwrite what a file already holds land, bytes
// that need new space (beyond `spare` of them) fail with ENOSPC.
class FullDisk : public WriteFaults {
public:
    explicit FullDisk(qint64 spare = 0) : spare_(spare) {}
    qint64 Admit(int fd, qint64 offset, qint64 size, int& error) override {
        struct stat st {};
        ::fstat(fd, &st);
        const qint64 existing = std::clamp<qint64>(qint64(st.st_size) - offset, 0, size);
        const qint64 fresh = std::min(size - existing, spare_);
        spare_ -= fresh;
        if (existing + fresh < size) error = ENOSPC;
        return existing + fresh;
    }
    bool Running() const override { return true; }

private:
    qint64 spare_;
};

// A disk that takes no write at all (a read-only remount, a failing disk).
class RefusingDisk : public WriteFaults {
public:
    qint64 Admit(int, qint64, qint64, int& error) override {
        error = EROFS;
        return 0;
    }
    bool Running() const override { return true; }
};

struct Faults {
    explicit Faults(WriteFaults* f) { SetWriteFaults(f); }
    ~Faults() { SetWriteFaults(nullptr); }
};

} // namespace muralo::test
