#pragma once
// A main window laid out as start-up lays it out, with its own stores.

#include "platform/store/RegistryStore.h"
#include "platform/store/SettingsStore.h"
#include "support/TempFolder.h"
#include "ui/main/Application.h"
#include "ui/main/MainWindow.h"

#include <QMenuBar>
#include <memory>
#include <tuple>
#include <vector>

namespace muralo::test {

// Records every emission of a signal with its arguments.
template <typename Obj, typename... Args> struct Spy {
    std::vector<std::tuple<std::decay_t<Args>...>> calls;
    Spy(Obj* o, void (Obj::*signal)(Args...)) {
        QObject::connect(o, signal, [this](Args... a) { calls.emplace_back(a...); });
    }
    int count() const { return int(calls.size()); }
    template <size_t I = 0> auto arg(int call) const { return std::get<I>(calls[size_t(call)]); }
};

struct ScriptedSource : PanelSource {
    PanelQueueDefaults defaults;
    std::optional<PanelImage> image;
    std::optional<QString> firstPath;
    bool selected = false;
    int clears = 0;
    PanelQueueDefaults QueueDefaults() override { return defaults; }
    std::optional<PanelImage> CurrentImage() override { return image; }
    std::optional<QString> FirstSelectedPath() override { return firstPath; }
    bool AnyRowSelected() override { return selected; }
    void ClearSelection() override { ++clears; }
};

// Keeps the program's folders inside the test's scratch folder, for tests
// that start the whole program.
struct ScratchHome {
    TempFolder dir;
    QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    ScratchHome() {
        qputenv("XDG_DATA_HOME", dir.file("data").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.file("config").toLocal8Bit());
    }
    ~ScratchHome() {
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    // The whole window program on the "file" desktop, its stores and its
    // channel in this home; not started yet.
    std::unique_ptr<Application> program() const {
        CommandLineRequest cmd;
        cmd.desktop = QStringLiteral("file");
        return std::make_unique<Application>(cmd, dir.file("config/Northfen.ini"),
                                             dir.file("registry.json"), dir.file("muralo32.sock"));
    }
};

struct WindowFixture {
    TempFolder dir;
    Program p;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<RegistryStore> registry;
    std::unique_ptr<MainWindow> w;

    explicit WindowFixture(int screenWidth = 1024, int screenHeight = 768) {
        p.TwipsPerPixelX = p.TwipsPerPixelY = 15;
        p.ScreenWidth = screenWidth;
        p.ScreenHeight = screenHeight;
        p.WindowWidth = std::min(560, screenWidth) * 15;
        p.WindowHeight = 455 * 15;
        settings = std::make_unique<SettingsStore>(dir.file("Northfen.ini"));
        registry = std::make_unique<RegistryStore>(dir.file("registry.json"));
        w = std::make_unique<MainWindow>(p);
        w->AttachStores(settings.get(), registry.get());
        w->setFixedSize(p.WindowWidth / 15, p.WindowHeight / 15);
    }
    void layOut() { w->LayOutMainWindow(); }
    int innerHeight() const { return 455 - w->menuBar()->sizeHint().height(); }
    QWidget* widget(const QString& name) const { return w->findChild<QWidget*>(name); }
};

} // namespace muralo::test
