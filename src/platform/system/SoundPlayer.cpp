/*
 * Reads a WAV file's length from its header and plays clips through the sound module, which is
 * looked up once on first use. SoundPlayer reaches the device, the clock and playback only through
 * its three hooks, and fills any unset hook with the real one. After each start it counts as busy
 * until the start time plus the clip's length, and Play refuses while busy.
 */
#include "platform/system/SoundPlayer.h"

#include "platform/system/ProgramModules.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QtEndian>

namespace muralo {

namespace {

quint32 le32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}
quint16 le16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}

qint64 monotonicMs() {
    // The clock starts at the first call, so times are counted from the first sound check.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

Q_LOGGING_CATEGORY(lcSound, "muralo.sound")

// The sound module's functions, looked up once.
struct SoundOutput {
    bool (*outputExists)() = nullptr;
    QObject* (*start)(const QString&) = nullptr;
};

const SoundOutput& TheSoundOutput() {
    static const SoundOutput output = [] {
        SoundOutput o;
        QString error;
        const QString module = QStringLiteral("muralo32-sound");
        o.outputExists = reinterpret_cast<bool (*)()>(
            ProgramModuleFunction(module, "muralo_sound_output_exists", &error));
        // start is looked up only when the first function was found. That way error holds the
        // first failure.
        if (o.outputExists)
            o.start = reinterpret_cast<QObject* (*)(const QString&)>(
                ProgramModuleFunction(module, "muralo_sound_start", &error));
        // If either function is missing, both end up null, so hasAudioOutput reports false and no
        // clip is ever started.
        if (!o.start) {
            o.outputExists = nullptr;
            qCWarning(lcSound) << "no sound output:" << error;
        }
        return o;
    }();
    return output;
}

} // namespace

std::optional<qint64> WavDurationMs(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 fileSize = f.size();
    char head[12];
    // The header is "RIFF", a 4-byte size, then "WAVE". The chunk walk starts after these 12
    // bytes.
    if (f.read(head, 12) != 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    quint32 byteRate = 0;
    quint16 format = 0;
    bool haveFormat = false;
    while (!f.atEnd()) {
        char chunk[8];
        if (f.read(chunk, 8) != 8) break;
        const quint32 size = le32(chunk + 4);
        const qint64 body = f.pos();
        // A "data" chunk that comes before "fmt " fails, because haveFormat is still false.
        if (memcmp(chunk, "fmt ", 4) == 0) {
            char fmt[16];
            // The format tag is at byte 0 of the fmt body and the byte rate at byte 8. Any extra
            // fmt bytes are skipped by the seek below.
            if (size < 16 || f.read(fmt, 16) != 16) return std::nullopt;
            format = le16(fmt);
            byteRate = le32(fmt + 8);
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            // PCM, IEEE float, or the extensible form of either.
            if (!haveFormat || byteRate == 0 || (format != 1 && format != 3 && format != 0xFFFE))
                return std::nullopt;
            // A declared size larger than what the file holds is cut to the bytes actually
            // present.
            const qint64 bytes = std::min<qint64>(size, fileSize - body);
            if (bytes <= 0) return std::nullopt;
            // For example, 176400 bytes at 176400 bytes per second give 1000 ms. The division
            // truncates.
            return bytes * 1000 / byteRate;
        }
        // Chunks are padded to an even length, so a size of 3 skips 4 bytes.
        if (!f.seek(body + size + (size & 1))) break;
    }
    return std::nullopt;
}

SoundPlayer::SoundPlayer(QObject* parent) : SoundPlayer(Hooks{}, parent) {}

SoundPlayer::SoundPlayer(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {
    if (!hooks_.hasAudioOutput)
        hooks_.hasAudioOutput = [] {
            const SoundOutput& output = TheSoundOutput();
            return output.outputExists && output.outputExists();
        };
    if (!hooks_.nowMs) hooks_.nowMs = monotonicMs;
    // The default start goes through the module and keeps the returned effect in effect_.
    if (!hooks_.startClip) hooks_.startClip = [this](const QString& p) { startWithModule(p); };
}

SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::IsPlaying() const {
    // Before the first clip the player is never busy, whatever the clock reads.
    return everPlayed_ && hooks_.nowMs() < busyUntil_;
}

// The order of checks is: busy first, then the file, then the device. A refused call changes
// nothing.
bool SoundPlayer::Play(const QString& path) {
    if (IsPlaying()) return false; // a playing sound is never interrupted
    const std::optional<qint64> length = WavDurationMs(path);
    if (!length) return false; // no default sound in its place
    if (!hooks_.hasAudioOutput()) return false;
    hooks_.startClip(path);
    // The clock is read after the start. A 1500 ms clip started at 10000 keeps Play refusing until
    // 11500.
    busyUntil_ = hooks_.nowMs() + *length;
    everPlayed_ = true;
    return true;
}

void SoundPlayer::startWithModule(const QString& path) {
    // The previous clip has played its length: its effect may go.
    effect_.reset(TheSoundOutput().start(path));
}

} // namespace muralo
