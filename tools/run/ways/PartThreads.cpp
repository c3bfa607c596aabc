#include "tools/run/ways/PartThreads.h"

#include <algorithm>

PartThreads::PartThreads(unsigned count) : threads_(count, [this] { Serve(); }) {}

PartThreads::~PartThreads()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    posted_.notify_all();
    threads_.Join();
}

void PartThreads::Run(unsigned helpers, const std::function<void()>& work)
{
    unsigned wanted = 0;
    {
        const std::lock_guard lock(mutex_);
        work_ = &work;
        wanted = wanted_ = std::min(helpers, Count());
    }
    for (unsigned i = 0; i < wanted; ++i) posted_.notify_one();  // the others sleep on
    work();
    std::unique_lock lock(mutex_);
    wanted_ = 0;  // what is left is done: a thread that wakes only now has nothing to join
    finished_.wait(lock, [&] { return running_ == 0; });
    work_ = nullptr;
}

void PartThreads::Serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        posted_.wait(lock, [&] { return closing_ || wanted_ > 0; });
        if (closing_) return;
        --wanted_;
        ++running_;
        const std::function<void()>& work = *work_;
        lock.unlock();
        work();
        lock.lock();
        if (--running_ == 0) finished_.notify_all();
    }
}
