/*
 * The POSIX side of the tool's system services: signals, file names, memory hints, core count and
 * terminal output. HandleInterruptions leaves one detached thread waiting for the blocked signals;
 * the functions in `platform` keep no state and can be called in any order.
 */
#include "tools/platform/Platform.h"

#include "files/FileData.h"
#include "tools/platform/Interruptions.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

void HandleInterruptions()
{
    // A write to a pipe whose reader is gone, or past the limit on file sizes, then fails as any
    // failed write does, and the tool goes its usual way: a message, no temporary file left.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A thread, not a handler: removing files needs locks and memory, which a handler may not take.
    try {
        std::thread([signals] {
            int signal = 0;
            // sigwait returns an error number, not -1, and sets `signal` only on success.
            while (sigwait(&signals, &signal) != 0) {
            }
            RemoveTemporaryFiles();
            // Ctrl-C gives 128 + 2 = 130. _exit skips static destructors and exit handlers, which
            // would otherwise run while other threads still work.
            _exit(128 + signal);
        }).detach();
    } catch (const std::system_error& error) {
        throw Exception("cannot watch for interruptions: " + error.code().message());
    } catch (const std::bad_alloc&) {
        throw Exception("cannot watch for interruptions: Out of memory");
    }
}

namespace platform {

std::filesystem::path PathFromArgument(std::string_view argument)
{
    return std::filesystem::path(argument);
}

void PreferLargePages(void* block, std::size_t bytes)
{
#if defined(__linux__)
    constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    // Only whole 2 MB pages inside the block count, so its neighbours are untouched. A 4 MB block
    // at 3 MB gives 4 to 6 MB; a 2 MB block at 1 MB gives nothing.
    const std::uintptr_t first = (begin + large - 1) & ~(large - 1), last = (begin + bytes) & ~(large - 1);
    if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

unsigned UsableCores()
{
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails where the kernel's CPU mask is larger than cpu_set_t; the machine's count
    // then serves.
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::clamp(static_cast<unsigned>(CPU_COUNT(&set)), 1u, all);
#endif
    return all;
}

void GiveBackFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

bool ErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}

bool OutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) != 0;
}

void WriteStandardOutput(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk instead of being
        // retried forever.
        if (written <= 0) {
            const std::string reason = SystemErrorText(written < 0 ? errno : ENOSPC);
            throw EFCreateError("cannot write to the standard output: " + reason, EFileError::Step::write, "-", reason);
        }
        // A pipe may take only part of the bytes; the loop goes on with the rest.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

// The escape clears from the cursor to the end of the line, so the length is not needed.
std::string EraseLine(std::size_t)
{
    return "\r\033[K";
}

}  // namespace platform
