// Muralo32 Wallpaper Manager.
#include "ui/main/Application.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Muralo32"));
    QApplication::setOrganizationName(QStringLiteral("Northfen"));
    return muralo::RunProgram(qapp.arguments());
}
