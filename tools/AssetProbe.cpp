// asset-probe NAME...: prints where the program would find each shipped
// file (an empty line when nowhere). Copied beside an installed muralo32,
// it shows what that program finds.
#include "platform/store/Assets.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    for (int i = 1; i < argc; ++i)
        out << muralo::ShippedAssetPath(QString::fromLocal8Bit(argv[i])) << '\n';
    return 0;
}
