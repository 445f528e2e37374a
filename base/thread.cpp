// Helper threads that take no terminating signal.
#include "base/thread.h"

#include <pthread.h>

void vThreadTerminatingSignals(sigset_t *set) {
    sigemptyset(set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(set, signal);
}

ThreadSignalsBlocked::ThreadSignalsBlocked() {
    sigset_t blocked;
    vThreadTerminatingSignals(&blocked);
    // SIG_BLOCK adds to the mask instead of replacing it, so signals the thread already blocked
    // stay blocked; before_ keeps the old mask for the destructor.
    pthread_sigmask(SIG_BLOCK, &blocked, &before_);
}

ThreadSignalsBlocked::~ThreadSignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}
