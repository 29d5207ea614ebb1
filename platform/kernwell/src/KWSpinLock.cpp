#include <kernwell/KWSpinLock.h>

#include <sched.h>

namespace {

inline void cpuPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#endif
}

} // namespace

void KWSpinLock::lockContended() noexcept
{
    unsigned spins = 0;
    do {
        // Spin on a plain read so the cache line is not written while held.
        while (_flag.test(std::memory_order_relaxed)) {
            cpuPause();
            // When the holder has been descheduled, spinning only delays it.
            if (++spins % 1024 == 0)
                sched_yield();
        }
    } while (_flag.test_and_set(std::memory_order_acquire));
}
