// Threads started in one place. The system may refuse a thread (std::system_error from a limit
// on processes or memory, std::bad_alloc while its state is allocated): starting then stops,
// the reason is kept, and the caller does the rest of the work itself. Every thread started is
// joined however the owner's scope ends.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace threads {

// Starts one thread; tests put one that refuses in its place.
struct StartThread {
    template <class Work>
    std::thread operator()(const Work& work) const
    {
        return std::thread(work);
    }
};

// A starter chosen at run time, for code that is not a template.
using AnyStart = std::function<std::thread(const std::function<void()>&)>;

class Workers {
public:
    Workers() = default;
    // Starts up to `count` threads, each running a copy of `work`.
    template <class Work, class Start = StartThread>
    Workers(std::size_t count, const Work& work, const Start& start = {})
    {
        Add(count, work, start);
    }
    ~Workers() { Join(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Starts up to `count` more threads; returns how many started. Work must not throw: an
    // exception that leaves a thread ends the process.
    template <class Work, class Start = StartThread>
    std::size_t Add(std::size_t count, const Work& work, const Start& start = {})
    {
        const std::size_t before = threads_.size();
        try {
            threads_.reserve(before + count);
            for (std::size_t i = 0; i < count; ++i) threads_.push_back(start(work));
        } catch (const std::system_error& error) {
            // Its text is made later, outside the handler, as making it may allocate.
            refused_ = true;
            refusal_ = error.code();
        } catch (const std::bad_alloc&) {
            refused_ = true;
            out_of_memory_ = true;
        }
        return threads_.size() - before;
    }

    // Waits for every thread started.
    void Join()
    {
        for (std::thread& thread : threads_)
            if (thread.joinable()) thread.join();
        threads_.clear();
    }

    // The threads started and not joined yet.
    std::size_t Running() const { return threads_.size(); }
    // Why the system refused a thread; empty while it refused none.
    std::string Refusal() const
    {
        if (!refused_) return {};
        return out_of_memory_ ? "Out of memory" : refusal_.message();
    }

private:
    std::vector<std::thread> threads_;
    bool refused_ = false, out_of_memory_ = false;
    std::error_code refusal_;
};

}  // namespace threads
