/*
 * Creates and deletes pthread keys, throwing when creation fails. At thread exit, pthreads calls
 * exitHook only for values that are not null.
 */
#include <kernwell/KWThreadSpecific.h>

#include <kernwell/KWException.h>

#include <cstring>

pthread_key_t KWCreateThreadKey(void (*exitHook)(void*))
{
    pthread_key_t key;
    const int error = pthread_key_create(&key, exitHook);
    if (error != 0)
        KW_THROW(KWSystemException, KWString::ssprintf("pthread_key_create: %s", std::strerror(error)));
    return key;
}

void KWDeleteThreadKey(pthread_key_t key) noexcept { pthread_key_delete(key); }
