// The module muralo32-sound: sound output through Qt Multimedia, loaded by
// SoundPlayer the first time a sound is to be played, so a process that
// plays none never loads the audio libraries.

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

extern "C" {

Q_DECL_EXPORT bool muralo_sound_output_exists() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

// Starts a clip on the default output; the caller owns the returned effect,
// which has to live while the clip plays.
Q_DECL_EXPORT QObject* muralo_sound_start(const QString& path) {
    auto* effect = new QSoundEffect;
    effect->setAudioDevice(QMediaDevices::defaultAudioOutput());
    effect->setSource(QUrl::fromLocalFile(path));
    effect->play();
    return effect;
}
}
