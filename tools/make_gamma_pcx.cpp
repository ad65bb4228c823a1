// Writes the gamma calibration picture the program ships (assets/gamma.pcx):
//   make_gamma_pcx assets/gamma.pcx
#include "engine/GammaDialog.h"
#include "platform/imaging/PcxWriter.h"

#include <QFile>
#include <cstdio>

// Returns 2 on a wrong argument count and 1 if the file cannot be opened or the write reports an
// error; Truncate makes a rerun replace any older file completely.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_gamma_pcx OUTPUT.pcx\n");
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(muralo::EncodePcx8(muralo::GammaCalibrationPicture())) < 0) {
        std::fprintf(stderr, "make_gamma_pcx: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
