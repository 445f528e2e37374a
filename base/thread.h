// Threads of the module and of the libraries beside it take none of the signals that
// end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT): those go to the host's own threads,
// whose handlers decide, and a thread that blocks them (a set of files being put in
// place) makes them wait for all of the process. Every helper thread starts through
// tThreadStart.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

// The signals that end a program, which helper threads never take.
void vThreadTerminatingSignals(sigset_t *set);

// The calling thread's signal mask with the terminating signals blocked, while one
// lives; the mask it had after.
class ThreadSignalsBlocked {
public:
    ThreadSignalsBlocked();
    ~ThreadSignalsBlocked();
    ThreadSignalsBlocked(const ThreadSignalsBlocked &) = delete;
    ThreadSignalsBlocked &operator=(const ThreadSignalsBlocked &) = delete;

private:
    sigset_t before_;
};

// A std::thread running f that never takes a terminating signal (it inherits the mask it
// is started with). Throws std::system_error as std::thread does.
template <class F>
std::thread tThreadStart(F &&f) {
    ThreadSignalsBlocked blocked;
    return std::thread(std::forward<F>(f));
}
