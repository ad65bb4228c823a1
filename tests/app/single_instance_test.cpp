// Two real copies of the program: the second restores or replaces the first.
#include "app/Program.h"
#include "app/SingleInstance.h"
#include "app/StartupRules.h"
#include "platform/store/SettingsStore.h"
#include "platform/system/InstanceChannel.h"
#include "support/FakeUserInterface.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace muralo;

namespace {

// Each test runs the real binary with its XDG config, data and runtime folders inside a temporary
// home and on the offscreen Qt platform. Copies started by a test therefore share a socket and INI
// file only with each other.
struct TwoCopies : ::testing::Test {
    test::TempFolder home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString socket;
    QString ini;

    TwoCopies() {
        env.insert("XDG_CONFIG_HOME", home.file("config"));
        env.insert("XDG_DATA_HOME", home.file("data"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // waitForServer and the channels in these tests find a copy only if this matches the
        // socket path the running program listens on.
        socket = home.path() + QString("/muralo32-%1.sock").arg(::getuid());
        ini = home.file("config/Northfen.ini");
    }

    QProcess* start(const QStringList& args) {
        running.push_back(std::make_unique<QProcess>());
        QProcess* p = running.back().get();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(MURALO_BINARY, args);
        p->waitForStarted();
        return p;
    }

    bool waitForServer(const QProcess& proc) {
        InstanceChannel probe(socket);
        // Polls up to 300 times at 50 ms, about 15 seconds, and stops early if the copy has
        // already ended.
        for (int i = 0; i < 300; ++i) {
            if (probe.PeerRunning()) return true;
            if (proc.state() == QProcess::NotRunning) return false;
            QThread::msleep(50);
        }
        return false;
    }

    void TearDown() override {
        // Kills any copy still running, so no process outlives the test and holds the socket.
        for (auto& p : running)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    std::vector<std::unique_ptr<QProcess>> running;
};

} // namespace

TEST_F(TwoCopies, ASecondStartRestoresTheFirstAndEnds) {
    auto first = start({});
    ASSERT_TRUE(waitForServer(*first));

    // The copy listens early in its start-up; its settings follow shortly.
    SettingsStore settings(ini);
    // Waits up to 200 times 50 ms, about 10 seconds, for the first copy to write TimerOn.
    for (int i = 0; i < 200 && !settings.Read("Muralo32", "TimerOn"); ++i)
        QThread::msleep(50);
    EXPECT_FALSE(settings.Read("Muralo32", "MuraloPath", "").isEmpty());
    EXPECT_EQ(settings.Read("Muralo32", "TimerOn", ""), "False");

    // A second copy with no queue argument ends with code 0 and leaves the first running.
    auto second = start({});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(TwoCopies, AnotherQueueAsksAndYesClosesTheRunningCopy) {
    auto first = start({});
    ASSERT_TRUE(waitForServer(*first));

    Program p;
    SettingsStore settings(ini);
    InstanceChannel channel(socket);

    // No keeps the running copy and ends this one.
    test::FakeUserInterface no;
    no.answers = {MsgAnswer::No};
    // One No answer: this copy exits, with exactly one Yes/No message, and the running copy is
    // untouched.
    EXPECT_EQ(CheckSingleInstance(p, settings, channel, no, home.file("other.qu2")),
              InstanceOutcome::Exit);
    ASSERT_EQ(no.messages.size(), 1u);
    EXPECT_EQ(no.messages[0].text, kAlreadyRunning);
    EXPECT_EQ(no.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(first->state(), QProcess::Running);

    // The running copy's own queue restores it without asking (case ignored).
    settings.Write("Muralo32", "QueueName", home.file("Mine.qu2"));
    test::FakeUserInterface same;
    // The queue names differ only in case, so no question is asked and the running copy is kept.
    EXPECT_EQ(CheckSingleInstance(p, settings, channel, same, home.file("mine.qu2")),
              InstanceOutcome::Exit);
    EXPECT_TRUE(same.messages.empty());

    // Yes: the running copy closes through its normal ending, which saves its
    // window position, before this copy goes on.
    test::FakeUserInterface yes;
    yes.answers = {MsgAnswer::Yes};
    // After Yes, this copy continues. The first copy then finishes, and the MuraloLeft and
    // MuraloTop it leaves in the INI show that its normal ending ran.
    EXPECT_EQ(CheckSingleInstance(p, settings, channel, yes, home.file("other.qu2")),
              InstanceOutcome::Continue);
    EXPECT_TRUE(first->waitForFinished(20000));
    EXPECT_FALSE(channel.PeerRunning());
    SettingsStore after(ini);
    EXPECT_FALSE(after.Read("Muralo32", "MuraloLeft", "").isEmpty());
    EXPECT_FALSE(after.Read("Muralo32", "MuraloTop", "").isEmpty());
}

TEST_F(TwoCopies, NoRunningCopyMeansStartUpGoesOn) {
    Program p;
    SettingsStore settings(ini);
    InstanceChannel channel(socket);
    test::FakeUserInterface ui;
    // With no copy listening on the socket, start-up continues without showing a message.
    EXPECT_EQ(CheckSingleInstance(p, settings, channel, ui, "/x.qu2"), InstanceOutcome::Continue);
    EXPECT_TRUE(ui.messages.empty());
}
