/*
 * Wraps a pthread mutex, plain or recursive by constructor flag, and reports failed initialisation
 * or locking as KWSystemException.
 */
#include <kernwell/KWMutex.h>

#include <kernwell/KWException.h>

#include <cstring>

KWMutex::KWMutex(bool recursive) : _recursive(recursive)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
    const int error = pthread_mutex_init(&_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    // Checked only after the attributes are destroyed, so the throw does not leak them.
    if (error != 0)
        KW_THROW(KWSystemException, KWString::ssprintf("pthread_mutex_init: %s", std::strerror(error)));
}

KWMutex::~KWMutex() { pthread_mutex_destroy(&_mutex); }

void KWMutex::lock()
{
    const int error = pthread_mutex_lock(&_mutex);
    if (error != 0)
        KW_THROW(KWSystemException, KWString::ssprintf("pthread_mutex_lock: %s", std::strerror(error)));
}

void KWMutex::unlock() { pthread_mutex_unlock(&_mutex); }

// False covers every error, not just a mutex already held; after true the caller must unlock().
bool KWMutex::tryLock() { return pthread_mutex_trylock(&_mutex) == 0; }

KWRecursiveMutex::~KWRecursiveMutex() = default;
