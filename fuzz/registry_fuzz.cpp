// The registry file reader: the store's file holds the input, and the
// values the program reads are asked for.
#include "FuzzSupport.h"
#include "platform/store/RegistryStore.h"

#include <cstdio>

using namespace muralo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::InputFile(data, size, QStringLiteral("registry.json"));
    RegistryStore store(path);
    const QString desktop = QStringLiteral("Control Panel\\Desktop");
    for (const char* name : {"Wallpaper", "TileWallpaper", "WallpaperOriginX", "WallpaperOriginY"})
        FUZZ_CHECK(store.ReadText(HKEY_CURRENT_USER, desktop, QLatin1String(name)).toUtf8().size() <
                   1024);
    (void)store.ReadText(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Mouse"),
                         QStringLiteral("DoubleClickSpeed"));
    const QString colour = store.ReadProfileText(
        QStringLiteral("Colors"), QStringLiteral("Background"), QStringLiteral("192 192 192"), 80);
    FUZZ_CHECK(colour.size() <= 80);
    // A change is stored on top of whatever the file held.
    if (store.WriteText(HKEY_CURRENT_USER, desktop, QStringLiteral("TileWallpaper"),
                        QStringLiteral("1")))
        FUZZ_CHECK(RegistryStore(path).ReadText(HKEY_CURRENT_USER, desktop,
                                                QStringLiteral("TileWallpaper")) ==
                   QStringLiteral("1"));
    return 0;
}
