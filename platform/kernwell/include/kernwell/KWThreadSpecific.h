#pragma once

#include <kernwell/KernwellExport.h>

#include <new>
#include <pthread.h>

/// Creates a thread-specific key whose exit hook is called, on a thread that
/// ends, with that thread's non-null value.
/// @throws KWSystemException when the system has no key left.
KW_EXPORT pthread_key_t KWCreateThreadKey(void (*exitHook)(void*));
KW_EXPORT void KWDeleteThreadKey(pthread_key_t key) noexcept;

/// A per-thread slot holding one heap value per thread.
///
/// An owning slot (the default) creates a default-constructed T on a thread's
/// first `get` and deletes the thread's value when the thread ends. A
/// referring slot (constructed with `Ownership::refers`) only stores the
/// pointers given to `setValue` and never deletes them: for example the
/// per-thread current document, which the application owns.
///
/// Keep slots as statics: a slot is meant to live as long as the threads
/// that use it.
template <class T>
class KWThreadSpecific {
public:
    enum class Ownership { owns, refers };

    explicit KWThreadSpecific(Ownership ownership = Ownership::owns)
        : _key(KWCreateThreadKey(ownership == Ownership::owns ? &exitHook : nullptr))
    {
    }
    KWThreadSpecific(const KWThreadSpecific&) = delete;
    KWThreadSpecific& operator=(const KWThreadSpecific&) = delete;
    ~KWThreadSpecific() { KWDeleteThreadKey(_key); }

    /// The calling thread's value, made (default-constructed) on first use.
    /// For owning slots: a referring slot would never free what this makes.
    T* get()
    {
        T* value = this->value();
        if (!value) {
            value = new T();
            if (pthread_setspecific(_key, value) != 0) {
                delete value;
                throw std::bad_alloc();
            }
        }
        return value;
    }

    /// The calling thread's value as stored, null when none; never creates.
    T* value() const noexcept { return static_cast<T*>(pthread_getspecific(_key)); }

    /// Stores value for the calling thread without touching the previous
    /// value (the caller decides what happens to it).
    void setValue(T* value) noexcept { pthread_setspecific(_key, value); }

    /// Deletes a thread's value (through its virtual destructor when T is
    /// polymorphic); null is left alone.
    static void destroy(T* value) { delete value; }

private:
    static void exitHook(void* value) { destroy(static_cast<T*>(value)); }

    pthread_key_t _key;
};
