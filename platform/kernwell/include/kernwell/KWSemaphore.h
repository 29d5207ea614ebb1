#pragma once

#include <kernwell/KernwellExport.h>

#include <semaphore.h>

/// A counting semaphore.
class KW_EXPORT KWSemaphore {
public:
    /// @throws KWSystemException when the semaphore cannot be made.
    explicit KWSemaphore(unsigned initialCount = 0);
    KWSemaphore(const KWSemaphore&) = delete;
    KWSemaphore& operator=(const KWSemaphore&) = delete;
    ~KWSemaphore();

    /// Takes one unit, waiting while the count is 0.
    void wait();
    /// Takes one unit when available without waiting.
    bool tryWait();
    /// Takes one unit, waiting at most seconds; false when the time ran out.
    bool waitFor(double seconds);
    /// Gives one unit back, waking one waiting thread.
    void signal();

private:
    sem_t _semaphore;
};
