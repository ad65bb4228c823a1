#pragma once
// Plays WAV files the way sndPlaySoundA with SND_ASYNC | SND_NODEFAULT |
// SND_NOSTOP does: it returns at once, plays nothing for a file it cannot
// play, and never cuts a sound that is still playing short (the new one is
// then not played). Without an audio device it stays silent.
//
// A clip counts as playing for its own length from the moment it started:
// the sound back end cannot be trusted to say when it ends (Qt's
// QSoundEffect without a device reports "playing" forever).
//
// The sound output itself is the module muralo32-sound, loaded at the first
// sound; without it the player is silent.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace muralo {

// The playing time of a PCM WAV file in milliseconds, from its header;
// nullopt when the file is no WAV file we can play.
std::optional<qint64> WavDurationMs(const QString& path);

class SoundPlayer : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> hasAudioOutput;          // an output device exists
        std::function<qint64()> nowMs;                 // a monotonic clock
        std::function<void(const QString&)> startClip; // starts playback
    };

    explicit SoundPlayer(QObject* parent = nullptr);
    // With hooks replaced (tests); unset hooks keep the real ones.
    explicit SoundPlayer(Hooks hooks, QObject* parent = nullptr);
    ~SoundPlayer() override;

    // True when the clip was started; false when nothing was played (a
    // sound still playing, no audio device, not a playable WAV file).
    bool Play(const QString& path);
    bool IsPlaying() const;

private:
    void startWithModule(const QString& path);

    Hooks hooks_;
    qint64 busyUntil_ = 0;
    bool everPlayed_ = false;
    std::unique_ptr<QObject> effect_;
};

} // namespace muralo
