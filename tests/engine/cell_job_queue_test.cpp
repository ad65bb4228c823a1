// The thumbnail grid's job queue on its own: which jobs run, and what
// happens to pictures that come back while the grid cannot take them.
#include "engine/CellJobQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace muralo;

namespace {

struct FakeGrid : CellJobClient {
    Gate gate = Gate::Go;
    std::set<quint64> unwanted;
    std::vector<int> prepared; // grid positions
    std::vector<quint64> finished;
    int dispatches = 0;

    Gate JobGate() const override { return gate; }
    bool JobWanted(quint64 id) const override { return !unwanted.count(id); }
    CellRequest PrepareJob(int gridPosition) override {
        prepared.push_back(gridPosition);
        CellRequest r;
        r.kind = CellRequest::Kind::Stored; // goes to a worker
        r.Position = gridPosition;
        return r;
    }
    void JobFinished(quint64 id, const CellRequest&, CellBuilt) override { finished.push_back(id); }
    void JobsDispatched() override { ++dispatches; }
};

// Handles events until done() holds or two seconds pass.
template <typename F> bool waitFor(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Handles events for a while, so anything posted has arrived.
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(CellJobQueue, RunsWantedJobsInOrderAndSkipsTheOthers) {
    for (int workers : {0, 2}) {
        FakeGrid grid;
        CellJobQueue jobs(grid);
        jobs.SetWorkers(workers);
        const quint64 a = jobs.Add(1), b = jobs.Add(2), c = jobs.Add(3);
        grid.unwanted = {b};
        jobs.Dispatch();
        ASSERT_TRUE(waitFor([&] { return grid.finished.size() == 2; })) << workers;
        EXPECT_EQ(grid.prepared, (std::vector<int>{1, 3})) << workers;
        EXPECT_EQ(std::set<quint64>(grid.finished.begin(), grid.finished.end()),
                  (std::set<quint64>{a, c}))
            << workers;
        EXPECT_EQ(jobs.Started(), 2) << workers;
        EXPECT_GE(grid.dispatches, 1) << workers;
    }
}

TEST(CellJobQueue, WaitsForTheGate) {
    struct Case {
        const char* name;
        CellJobClient::Gate whileBack; // the gate when the picture comes back
        bool resume;                   // Resume() called once the gate opens
        bool takenUp;
    } cases[] = {
        // A change holds the record buffer: tried again by the timer.
        {"busy", CellJobClient::Gate::Busy, false, true},
        // A message waits: taken up once it is answered.
        {"held", CellJobClient::Gate::Held, true, true},
        // The window closed: the picture is dropped.
        {"closed", CellJobClient::Gate::Closed, false, false},
    };
    for (const auto& cs : cases) {
        FakeGrid grid;
        CellJobQueue jobs(grid);
        jobs.SetWorkers(1);
        jobs.Add(7);
        jobs.Dispatch();
        ASSERT_EQ(grid.prepared.size(), 1u) << cs.name;
        grid.gate = cs.whileBack;
        settle(); // the worker's picture arrives and finds the gate shut
        EXPECT_TRUE(grid.finished.empty()) << cs.name;
        grid.gate = CellJobClient::Gate::Go;
        if (cs.resume) jobs.Resume();
        if (cs.takenUp) {
            EXPECT_TRUE(waitFor([&] { return grid.finished.size() == 1; })) << cs.name;
        } else {
            settle();
            EXPECT_TRUE(grid.finished.empty()) << cs.name;
        }
    }
}

TEST(CellJobQueue, BusyOrHeldGateStartsNothing) {
    for (auto gate : {CellJobClient::Gate::Busy, CellJobClient::Gate::Held}) {
        FakeGrid grid;
        CellJobQueue jobs(grid);
        grid.gate = gate;
        jobs.Add(1);
        jobs.Dispatch();
        settle();
        EXPECT_TRUE(grid.prepared.empty());
        grid.gate = CellJobClient::Gate::Go;
        // A busy gate is tried again by the queue itself; a held one waits
        // for the grid to dispatch after the message.
        if (gate == CellJobClient::Gate::Held) jobs.Dispatch();
        EXPECT_TRUE(waitFor([&] { return grid.finished.size() == 1; }));
    }
}

TEST(CellJobQueue, ClearDropsWaitingJobs) {
    FakeGrid grid;
    CellJobQueue jobs(grid);
    grid.gate = CellJobClient::Gate::Busy;
    jobs.Add(1);
    jobs.Dispatch(); // retry timer running
    jobs.Clear();
    grid.gate = CellJobClient::Gate::Go;
    settle();
    EXPECT_TRUE(grid.prepared.empty());
    EXPECT_EQ(jobs.Started(), 0);
}
