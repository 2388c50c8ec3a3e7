#include "Dispatch.h"

#include "RunLoop.h"
#include "Task.h"
#include "Timer.h"
#include "WorkerPool.h"

#include <memory>

namespace fnd {

namespace {

// Never destroyed: work may still be handed over while the process exits (it is dropped once the
// quit has ended the queue).
WorkerPool& globalQueue() {
    static WorkerPool* const queue = std::make_unique<WorkerPool>(1).release();
    return *queue;
}

}  // namespace

bool Dispatch::isGlobalQueue() {
    return globalQueue().isWorkerThread();
}

void Dispatch::async(std::function<void()> fn) {
    globalQueue().submit(std::make_shared<Task>(std::move(fn)));
}

void Dispatch::asyncMain(std::function<void()> fn) {
    RunLoop::main().post(std::move(fn));
}

void Dispatch::asyncMainAfter(double delay, std::function<void()> fn) {
    Timer::schedule(delay, false, [fn = std::move(fn)](Timer&) { fn(); }, RunLoop::main());
}

}  // namespace fnd
