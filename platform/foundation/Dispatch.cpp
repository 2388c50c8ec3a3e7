#include "Dispatch.h"

#include "RunLoop.h"
#include "Thread.h"
#include "Timer.h"

#include <future>
#include <memory>

namespace fnd {

namespace {

RunLoop& startGlobalQueue() {
    auto started = std::make_shared<std::promise<RunLoop*>>();
    std::future<RunLoop*> loop = started->get_future();
    Thread::detach([started] {
        RunLoop& mine = RunLoop::current();
        started->set_value(&mine);
        // The queue serves for the life of the process; a stop() only ends one run().
        for (;;)
            mine.run();
    });
    return *loop.get();
}

}  // namespace

RunLoop& Dispatch::globalQueue() {
    static RunLoop& loop = startGlobalQueue();
    return loop;
}

bool Dispatch::isGlobalQueue() {
    return &RunLoop::current() == &globalQueue();
}

void Dispatch::async(std::function<void()> fn) {
    globalQueue().post(std::move(fn));
}

void Dispatch::asyncMain(std::function<void()> fn) {
    RunLoop::main().post(std::move(fn));
}

void Dispatch::asyncMainAfter(double delay, std::function<void()> fn) {
    Timer::schedule(delay, false, [fn = std::move(fn)](Timer&) { fn(); }, RunLoop::main());
}

}  // namespace fnd
