#pragma once

#include <kernwell/KernwellExport.h>

#include <atomic>

/// A spin lock for short critical sections that never block: the waiting
/// thread spins (with the processor's pause hint) instead of sleeping. Not
/// recursive. Satisfies the standard Lockable requirements.
class KW_EXPORT KWSpinLock {
public:
    KWSpinLock() noexcept = default;
    KWSpinLock(const KWSpinLock&) = delete;
    KWSpinLock& operator=(const KWSpinLock&) = delete;

    void lock() noexcept
    {
        if (_flag.test_and_set(std::memory_order_acquire))
            lockContended();
    }
    bool tryLock() noexcept { return !_flag.test_and_set(std::memory_order_acquire); }
    bool try_lock() noexcept { return tryLock(); }
    void unlock() noexcept { _flag.clear(std::memory_order_release); }

private:
    void lockContended() noexcept;

    std::atomic_flag _flag = ATOMIC_FLAG_INIT;
};
