#pragma once

// Runs a function on a thread of its own whose CPU affinity mask holds the
// first few CPUs of the caller's, for tests of what follows the mask.

#include <functional>
#include <sched.h>
#include <thread>

namespace plexatest {

/// fn's answer on a thread whose affinity mask holds the first `count` CPUs
/// of the caller's (the caller's own mask is left as it is; threads the new
/// one starts inherit its mask); -1 when the mask cannot be set.
inline int onThreadPinnedTo(int count, const std::function<int()>& fn)
{
    int answer = -1;
    std::thread([&] {
        cpu_set_t all, some;
        CPU_ZERO(&all);
        CPU_ZERO(&some);
        sched_getaffinity(0, sizeof all, &all);
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&some) < count; ++cpu)
            if (CPU_ISSET(cpu, &all))
                CPU_SET(cpu, &some);
        if (sched_setaffinity(0, sizeof some, &some) == 0)
            answer = fn();
    }).join();
    return answer;
}

} // namespace plexatest
