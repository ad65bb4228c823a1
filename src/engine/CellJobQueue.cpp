#include "engine/CellJobQueue.h"

#include <algorithm>
#include <mutex>

namespace muralo {

// Workers hand their pictures back through this; the queue clears it when
// it goes, so a late worker finds nobody to post to.
struct CellJobQueue::Shared {
    std::mutex lock;
    CellJobQueue* queue = nullptr;
};

namespace {
constexpr int kRetryMs = 50; // a wallpaper change holds the record buffer
} // namespace

CellJobQueue::CellJobQueue(CellJobClient& client, QObject* parent)
    : QObject(parent), client_(client), shared_(std::make_shared<Shared>()) {
    shared_->queue = this;
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &CellJobQueue::pump);
}

CellJobQueue::~CellJobQueue() {
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->queue = nullptr;
    }
    // Nothing more starts; the pool waits for the pictures being decoded.
    pool_.clear();
}

quint64 CellJobQueue::Add(int gridPosition) {
    const quint64 id = nextJob_++;
    waiting_.push_back({id, gridPosition});
    return id;
}

void CellJobQueue::Clear() {
    retry_.stop();
    waiting_.clear();
    done_.clear();
}

void CellJobQueue::Dispatch() {
    using Gate = CellJobClient::Gate;
    if (dispatching_) return;
    const Gate gate = client_.JobGate();
    // While a message waits for its answer the jobs wait with it.
    if (gate == Gate::Closed || gate == Gate::Held) return;
    if (gate == Gate::Busy) {
        retry_.start();
        return;
    }
    dispatching_ = true;
    while (client_.JobGate() != Gate::Closed && !waiting_.empty() &&
           (workers_ == 0 || running_ < workers_)) {
        const Job job = waiting_.front();
        waiting_.pop_front();
        if (!client_.JobWanted(job.id)) continue; // scrolled away or rebuilt
        ++started_;
        const CellRequest request = client_.PrepareJob(job.gridPosition);
        Resume();
        if (client_.JobGate() == Gate::Closed) break;
        const bool quick = request.kind == CellRequest::Kind::Blank ||
                           request.kind == CellRequest::Kind::NoPicture;
        if (workers_ == 0 || quick) {
            client_.JobFinished(job.id, request, BuildCell(request));
            continue;
        }
        ++running_;
        pool_.setMaxThreadCount(std::max(workers_, 1));
        pool_.start([shared = shared_, id = job.id, request] {
            CellBuilt built = BuildCell(request);
            std::lock_guard<std::mutex> hold(shared->lock);
            if (CellJobQueue* queue = shared->queue)
                QMetaObject::invokeMethod(
                    queue,
                    [queue, id, request, built = std::move(built)] {
                        --queue->running_;
                        queue->done_.push_back({id, request, built});
                        queue->pump();
                    },
                    Qt::QueuedConnection);
        });
    }
    dispatching_ = false;
    client_.JobsDispatched();
}

void CellJobQueue::pump() {
    using Gate = CellJobClient::Gate;
    switch (client_.JobGate()) {
    case Gate::Closed:
        done_.clear();
        return;
    case Gate::Held:
        return; // taken up again once the message is answered
    case Gate::Busy:
        retry_.start();
        return;
    case Gate::Go:
        break;
    }
    while (!done_.empty() && client_.JobGate() != Gate::Closed) {
        Done d = std::move(done_.front());
        done_.pop_front();
        client_.JobFinished(d.id, d.request, std::move(d.built));
    }
    Dispatch();
}

void CellJobQueue::Resume() {
    if (client_.JobGate() != CellJobClient::Gate::Held && !done_.empty())
        QMetaObject::invokeMethod(this, &CellJobQueue::pump, Qt::QueuedConnection);
}

} // namespace muralo
