#include "tools/run/ways/PartThreads.h"

#include <algorithm>

PartThreads::PartThreads(unsigned count) : seats_(count), threads_(count, [this] { Serve(); }) {}

PartThreads::~PartThreads()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    for (Seat& seat : seats_) seat.called_changed.notify_one();
    threads_.Join();
}

void PartThreads::Run(unsigned helpers, const std::function<void()>& work)
{
    const unsigned called = std::min(helpers, Count());
    {
        const std::lock_guard lock(mutex_);
        work_ = &work;
        for (unsigned i = 0; i < called; ++i) seats_[i].called = true;
    }
    for (unsigned i = 0; i < called; ++i) seats_[i].called_changed.notify_one();
    work();
    std::unique_lock lock(mutex_);
    // What is left is done: a thread that has not woken yet has nothing to join.
    for (unsigned i = 0; i < called; ++i) seats_[i].called = false;
    finished_.wait(lock, [&] { return running_ == 0; });
    work_ = nullptr;
}

void PartThreads::Serve()
{
    Seat& seat = seats_[next_seat_++];
    std::unique_lock lock(mutex_);
    for (;;) {
        seat.called_changed.wait(lock, [&] { return closing_ || seat.called; });
        if (closing_) return;
        seat.called = false;
        ++running_;
        const std::function<void()>& work = *work_;
        lock.unlock();
        work();
        lock.lock();
        if (--running_ == 0) finished_.notify_all();
    }
}
