#include "Interruptions.h"

#include "FileData.h"

#include <csignal>
#include <thread>

#include <pthread.h>
#include <unistd.h>

void HandleInterruptions()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A thread, not a handler: removing files needs locks and memory, which a handler may not take.
    std::thread([signals] {
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        RemoveTemporaryFiles();
        _exit(128 + signal);
    }).detach();
}
