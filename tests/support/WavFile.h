#pragma once
// A small PCM WAV file for sound tests: 8 kHz, 8-bit mono, `ms` long.

#include <QByteArray>
#include <QtEndian>

namespace muralo::test {

inline QByteArray MakeWav(int ms) {
    const quint32 rate = 8000;
    const quint32 dataBytes = rate * static_cast<quint32>(ms) / 1000;
    QByteArray w;
    auto u32 = [&w](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        w.append(b, 4);
    };
    auto u16 = [&w](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        w.append(b, 2);
    };
    w.append("RIFF");
    u32(36 + dataBytes);
    w.append("WAVEfmt ");
    u32(16);
    u16(1);    // PCM
    u16(1);    // mono
    u32(rate); // samples per second
    u32(rate); // bytes per second
    u16(1);    // block align
    u16(8);    // bits per sample
    w.append("data");
    u32(dataBytes);
    w.append(QByteArray(static_cast<int>(dataBytes), '\x80'));
    return w;
}

} // namespace muralo::test
