// The sound player: WAV only, asynchronous, a playing sound never cut short,
// silence without an audio device.
#include "platform/system/SoundPlayer.h"
#include "support/TempFolder.h"
#include "support/WavFile.h"

#include <gtest/gtest.h>

using namespace muralo;
using muralo::test::MakeWav;
using muralo::test::TempFolder;

namespace {

struct Rig {
    bool output = true;
    qint64 now = 1000;
    QStringList started;
    SoundPlayer player{SoundPlayer::Hooks{[this] { return output; }, [this] { return now; },
                                          [this](const QString& p) { started << p; }}};
};

} // namespace

TEST(WavDuration, ReadsTheLengthFromTheHeader) {
    TempFolder tmp;
    EXPECT_EQ(WavDurationMs(tmp.write("a.wav", MakeWav(500))), 500);
    EXPECT_EQ(WavDurationMs(tmp.write("b.wav", MakeWav(1250))), 1250);
    EXPECT_FALSE(WavDurationMs(tmp.write("c.wav", "RIFF....WAVEjunk")));
    EXPECT_FALSE(WavDurationMs(tmp.write("d.wav", "ID3 an mp3 renamed")));
    EXPECT_FALSE(WavDurationMs(tmp.file("missing.wav")));
    QByteArray cut = MakeWav(1000);
    cut.truncate(44 + 4000); // a header promising more than the file holds
    EXPECT_EQ(WavDurationMs(tmp.write("e.wav", cut)), 500);
}

TEST(SoundPlayer, APlayingSoundIsNotInterrupted) {
    TempFolder tmp;
    const QString first = tmp.write("first.wav", MakeWav(800));
    const QString second = tmp.write("second.wav", MakeWav(300));
    Rig rig;
    EXPECT_TRUE(rig.player.Play(first));
    EXPECT_TRUE(rig.player.IsPlaying());
    rig.now += 799;
    EXPECT_FALSE(rig.player.Play(second)); // the first one plays on
    rig.now += 1;
    EXPECT_FALSE(rig.player.IsPlaying());
    EXPECT_TRUE(rig.player.Play(second));
    EXPECT_EQ(rig.started, (QStringList{first, second}));
}

TEST(SoundPlayer, SilentWithoutDeviceOrPlayableFile) {
    TempFolder tmp;
    Rig rig;
    rig.output = false;
    EXPECT_FALSE(rig.player.Play(tmp.write("a.wav", MakeWav(200))));
    EXPECT_FALSE(rig.player.IsPlaying()); // a later sound is not blocked
    rig.output = true;
    EXPECT_FALSE(rig.player.Play(tmp.write("b.wav", "not a sound")));
    EXPECT_FALSE(rig.player.Play(QString()));
    EXPECT_TRUE(rig.started.isEmpty());
    EXPECT_FALSE(rig.player.IsPlaying());
}

TEST(SoundPlayer, RealPlayerReturnsAtOnceWhateverTheDevice) {
    // With the real back end: on a machine without audio this plays nothing
    // and reports so; with audio it starts the clip. Either way it returns.
    TempFolder tmp;
    SoundPlayer player;
    const QString wav = tmp.write("a.wav", MakeWav(5000)); // silence
    const bool played = player.Play(wav);
    EXPECT_EQ(player.IsPlaying(), played);
}
