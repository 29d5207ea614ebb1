#pragma once

#include <kernwell/KernwellExport.h>

#include <pthread.h>

/// The base library's mutex; recursive when constructed so.
///
/// Satisfies the standard Lockable requirements (lock, unlock, try_lock), so
/// std::lock_guard and std::unique_lock work with it.
class KW_EXPORT KWMutex {
public:
    explicit KWMutex(bool recursive = false);
    virtual ~KWMutex();
    KWMutex(const KWMutex&) = delete;
    KWMutex& operator=(const KWMutex&) = delete;

    void lock();
    void unlock();
    bool tryLock();
    bool try_lock() { return tryLock(); }

    bool isRecursive() const { return _recursive; }

private:
    pthread_mutex_t _mutex;
    bool _recursive;
};

/// The recursive flavour: the thread that holds it may take it again.
class KW_EXPORT KWRecursiveMutex : public KWMutex {
public:
    KWRecursiveMutex() : KWMutex(true) {}
    ~KWRecursiveMutex() override;
};

/// Holds a mutex for the lifetime of the guard.
template <class Lockable>
class KWLockGuard {
public:
    explicit KWLockGuard(Lockable& lock) : _lock(lock) { _lock.lock(); }
    ~KWLockGuard() { _lock.unlock(); }
    KWLockGuard(const KWLockGuard&) = delete;
    KWLockGuard& operator=(const KWLockGuard&) = delete;

private:
    Lockable& _lock;
};
