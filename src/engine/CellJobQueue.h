#pragma once
// The thumbnail grid's picture jobs: which cells wait for a picture, which
// pictures worker threads are building and which have come back. Workers
// only decode; preparing a job (which reads the queue file) and taking up
// its picture happen on the interface thread, through the client, and only
// when the client's gate lets them.

#include "engine/ThumbnailCells.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <deque>
#include <memory>

namespace muralo {

class CellJobClient {
public:
    // Whether jobs may be prepared and pictures taken up now.
    enum class Gate {
        Go,
        Closed, // the window is gone: pictures on their way are dropped
        Held,   // a message waits for its answer: Resume() once it is given
        Busy,   // a wallpaper change holds the record buffer: tried again shortly
    };
    virtual Gate JobGate() const = 0;
    // Whether a cell still waits for the job (a scroll or rebuild gives
    // cells to other grid positions).
    virtual bool JobWanted(quint64 id) const = 0;
    // Reads what the cell needs from the queue (may show a message).
    virtual CellRequest PrepareJob(int gridPosition) = 0;
    // The built picture, back on the interface thread.
    virtual void JobFinished(quint64 id, const CellRequest& request, CellBuilt built) = 0;
    // A dispatch ended (the cells' loading state may have changed).
    virtual void JobsDispatched() = 0;

protected:
    ~CellJobClient() = default;
};

class CellJobQueue : public QObject {
    Q_OBJECT
public:
    explicit CellJobQueue(CellJobClient& client, QObject* parent = nullptr);
    ~CellJobQueue() override;

    // How many pictures are built at once; 0 builds them on the interface
    // thread.
    void SetWorkers(int n) { workers_ = n; }
    int Workers() const { return workers_; }

    // A job for a grid position; its id.
    quint64 Add(int gridPosition);
    // Nothing still waiting is built; pictures on their way are dropped.
    void Clear();
    // Starts what the workers have room for.
    void Dispatch();
    // Takes up pictures that came back while the client was held.
    void Resume();

    // How many jobs were started since the queue was made.
    int Started() const { return started_; }

private:
    struct Job {
        quint64 id = 0;
        int gridPosition = 0;
    };
    struct Done {
        quint64 id;
        CellRequest request;
        CellBuilt built;
    };
    struct Shared; // what workers and the queue both see

    void pump();

    CellJobClient& client_;
    int workers_ = 2;
    int running_ = 0;
    int started_ = 0;
    bool dispatching_ = false;
    quint64 nextJob_ = 1;
    std::deque<Job> waiting_;
    std::deque<Done> done_;
    QTimer retry_;
    std::shared_ptr<Shared> shared_;
    // Last, so it is gone (waiting for its workers) before the rest.
    QThreadPool pool_;
};

} // namespace muralo
