#pragma once
// The program's life: start-up in its fixed order, the running event loop,
// and the closing steps.

#include "app/Program.h"
#include "platform/InstanceChannel.h"
#include "platform/RegistryStore.h"
#include "platform/SettingsStore.h"

#include <QStringList>
#include <memory>

namespace muralo {

class MainWindow;

struct CommandLine {
    QString queue;   // the queue file named, as received
    QString desktop; // --desktop NAME
    bool valid = true;
    QString error;
};

CommandLine ParseCommandLine(const QStringList& arguments);

// Everything one running copy owns.
class Application {
public:
    Application(const CommandLine& commandLine, const QString& settingsPath = {},
                const QString& registryPath = {}, const QString& socketPath = {});
    ~Application();

    // Runs start-up. False when this copy is to end at once (another copy
    // was restored, or the system is too old); exitCode() says how.
    bool Start();
    int exitCode() const { return exitCode_; }

    // The closing steps, run once when the main window closes.
    void Close();

    Program& program() { return p_; }
    SettingsStore& settings() { return *settings_; }
    RegistryStore& registry() { return *registry_; }
    InstanceChannel& channel() { return *channel_; }
    MainWindow& window() { return *window_; }

private:
    void measureScreen();
    void handleRequest(const QString& request, InstanceChannel::Reply reply);

    CommandLine cmd_;
    Program p_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<RegistryStore> registry_;
    std::unique_ptr<InstanceChannel> channel_;
    std::unique_ptr<MainWindow> window_;
    std::vector<InstanceChannel::Reply> closeReplies_;
    bool closed_ = false;
    int exitCode_ = 0;
};

// main(): runs the program with its command line, returns the exit code.
int RunProgram(const QStringList& arguments);

} // namespace muralo
