/*
 * Wraps an unnamed POSIX semaphore for the threads of one process and repeats any wait that a
 * signal handler interrupts.
 */
#include <kernwell/KWSemaphore.h>

#include <kernwell/KWException.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

KWSemaphore::KWSemaphore(unsigned initialCount)
{
    if (sem_init(&_semaphore, 0, initialCount) != 0)
        KW_THROW(KWSystemException, KWString::ssprintf("sem_init: %s", std::strerror(errno)));
}

KWSemaphore::~KWSemaphore() { sem_destroy(&_semaphore); }

void KWSemaphore::wait()
{
    while (sem_wait(&_semaphore) != 0 && errno == EINTR) {
    }
}

bool KWSemaphore::tryWait()
{
    int result;
    while ((result = sem_trywait(&_semaphore)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

bool KWSemaphore::waitFor(double seconds)
{
    // Written this way so that NaN, like zero or less, becomes an attempt without waiting.
    if (!(seconds > 0))
        return tryWait();
    constexpr double longest = 1e9; // keeps the deadline within time_t
    if (seconds > longest)
        seconds = longest;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const double whole = std::floor(seconds);
    deadline.tv_sec += static_cast<time_t>(whole);
    deadline.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
    // tv_nsec must stay below one second: 2.75 s added at 400,000,000 ns gives 1,150,000,000,
    // which carries to 150,000,000.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int result;
    // The deadline is absolute, so repeating the call does not lengthen the wait.
    while ((result = sem_clockwait(&_semaphore, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

void KWSemaphore::signal()
{
    if (sem_post(&_semaphore) != 0)
        KW_THROW(KWSystemException, KWString::ssprintf("sem_post: %s", std::strerror(errno)));
}
