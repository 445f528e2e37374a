#pragma once

#include <ctime>

namespace testing_time {

// CPU seconds this process has used. Timing checks measure work with it rather than
// wall time, so a machine busy with other jobs does not make a linear road look slow.
inline double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace testing_time
