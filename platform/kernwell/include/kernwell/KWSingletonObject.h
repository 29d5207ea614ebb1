#pragma once

#include <kernwell/KWSingleton.h>
#include <kernwell/KernwellExport.h>

#include <atomic>
#include <mutex>

/// A lazily created, process-wide instance of a plain type, held by a
/// singleton with number N (see `KWSingleton` for the teardown order). Tag is
/// an empty type that makes each instantiation distinct.
///
/// Marked for export so that the instance pointer is one per process even
/// when several libraries use the same instantiation. An instantiation is no
/// more visible than its arguments: when more than one library uses it, T and
/// Tag must be exported too (`struct QV_EXPORT QVXRenderEngineLockTag {};`).
template <class T, class Tag, unsigned N>
class KW_EXPORT KWSingletonObject : public KWSingleton {
public:
    /// The held object, made on the first call (exactly once, however many
    /// threads ask at the same time). Later calls read the instance pointer
    /// without a lock.
    static T& object()
    {
        KWSingletonObject* instance = _instance.load(std::memory_order_acquire);
        if (!instance)
            instance = create();
        return instance->_object;
    }

    /// The singleton, or null before the first `object()` and after teardown.
    static KWSingletonObject* instance() noexcept { return _instance.load(std::memory_order_acquire); }

    ~KWSingletonObject() override { _instance.store(nullptr, std::memory_order_release); }

private:
    KWSingletonObject() : KWSingleton(N) {}

    static KWSingletonObject* create()
    {
        std::call_once(_once, [] { _instance.store(new KWSingletonObject, std::memory_order_release); });
        KWSingletonObject* instance = _instance.load(std::memory_order_acquire);
        if (!instance) {
            // Asked for again after the process teardown deleted it (a late
            // destructor still needs the lock): make a new one rather than
            // hand out a dangling object.
            std::lock_guard<std::mutex> guard(_recreateMutex);
            instance = _instance.load(std::memory_order_acquire);
            if (!instance) {
                instance = new KWSingletonObject;
                _instance.store(instance, std::memory_order_release);
            }
        }
        return instance;
    }

    T _object;

    static inline std::atomic<KWSingletonObject*> _instance{nullptr};
    static inline std::once_flag _once;
    static inline std::mutex _recreateMutex;
};
