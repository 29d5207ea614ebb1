/*
 * Wraps a standard condition variable that locks and unlocks a KWMutex directly, and supplies a
 * monotonic clock in seconds.
 */
#include <kernwell/KWConditionVariable.h>

#include <kernwell/KWMutex.h>

#include <chrono>
#include <condition_variable>

struct KWConditionVariable::Impl {
    std::condition_variable_any condition;
};

KWConditionVariable::KWConditionVariable() : _impl(std::make_unique<Impl>()) {}

KWConditionVariable::~KWConditionVariable() = default;

// The caller must hold the mutex. Wake-ups can be spurious, so the awaited condition has to be
// tested again afterwards.
void KWConditionVariable::wait(KWMutex& mutex) { _impl->condition.wait(mutex); }

bool KWConditionVariable::waitFor(KWMutex& mutex, double seconds)
{
    // Written this way round so that NaN also returns at once, without releasing the mutex.
    if (!(seconds > 0))
        return false;
    // Beyond a few decades the conversion to the clock's ticks would overflow.
    constexpr double longest = 1e9;
    const auto timeout = std::chrono::duration<double>(seconds < longest ? seconds : longest);
    return _impl->condition.wait_for(mutex, timeout) == std::cv_status::no_timeout;
}

void KWConditionVariable::signal() noexcept { _impl->condition.notify_one(); }

void KWConditionVariable::broadcast() noexcept { _impl->condition.notify_all(); }

// Only differences between two results have meaning; this is not the time of day.
double KWConditionVariable::now() noexcept
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
