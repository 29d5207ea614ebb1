#pragma once

#include <kernwell/KernwellExport.h>

#include <memory>

class KWMutex;

/// A condition variable used with a `KWMutex`.
///
/// The caller holds the mutex (taken once: not a recursive mutex held twice)
/// when it waits; waiting releases it and takes it again before returning.
/// Wake-ups may be spurious, so wait in a loop on the condition, or use the
/// predicate forms.
class KW_EXPORT KWConditionVariable {
public:
    KWConditionVariable();
    KWConditionVariable(const KWConditionVariable&) = delete;
    KWConditionVariable& operator=(const KWConditionVariable&) = delete;
    ~KWConditionVariable();

    void wait(KWMutex& mutex);
    /// Waits at most seconds; false when the time ran out.
    bool waitFor(KWMutex& mutex, double seconds);

    template <class Predicate>
    void wait(KWMutex& mutex, Predicate ready)
    {
        while (!ready())
            wait(mutex);
    }
    /// Waits until ready() holds or seconds have passed; returns ready().
    template <class Predicate>
    bool waitFor(KWMutex& mutex, double seconds, Predicate ready);

    /// Wakes one waiting thread.
    void signal() noexcept;
    /// Wakes every waiting thread.
    void broadcast() noexcept;

private:
    /// Seconds on the monotonic clock, for the deadline of the predicate wait.
    static double now() noexcept;

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

template <class Predicate>
bool KWConditionVariable::waitFor(KWMutex& mutex, double seconds, Predicate ready)
{
    const double deadline = now() + seconds;
    while (!ready()) {
        const double left = deadline - now();
        if (left <= 0 || !waitFor(mutex, left))
            return ready();
    }
    return true;
}
