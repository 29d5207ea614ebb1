#pragma once

#include <kernwell/KWPtr.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <type_traits>

class KWSafeHandle;

/// Base of objects that `KWSafePtr`s may name. The object points at the shared
/// handle of its safe pointers (made with the first of them) without owning
/// it; when the object dies it tells the handle, so the safe pointers read null.
///
/// An object and the safe pointers to it are used on one thread: the handle
/// fields are not synchronised.
class KW_EXPORT KWSafe {
public:
    KWSafe() noexcept = default;
    /// A copy is a new object, not yet named by any safe pointer.
    KWSafe(const KWSafe&) noexcept {}
    KWSafe& operator=(const KWSafe&) noexcept { return *this; }
    /// Clears the handle's target, so every safe pointer reads null from now on.
    virtual ~KWSafe();

    /// Forgets the handle (its safe pointers are all gone).
    virtual void resetHandle();

    /// The handle of this object's safe pointers, or null when none exists.
    KWSafeHandle* safeHandle() const noexcept { return _handle; }

    /// The handle of object's safe pointers, made on first use, held by the
    /// returned pointer.
    /// @throws KWNullPointerException (with the call stack) when object is
    ///         null; nothing is allocated then.
    /// @throws std::bad_alloc when the handle cannot be made; the object is
    ///         then left without a handle.
    static KWPtr<KWSafeHandle> holdSafeHandle(KWSafe* object);

private:
    friend class KWSafeHandle;
    KWSafeHandle* _handle = nullptr;
};

/// The shared handle behind the safe pointers of one object: it names the
/// object until the object dies, and is deleted with the last safe pointer.
class KW_EXPORT KWSafeHandle : public KWShared {
public:
    explicit KWSafeHandle(KWSafe* target) noexcept : _target(target) {}
    /// When the object still lives, tells it to forget this handle, so that
    /// its next safe pointer makes a fresh one.
    ~KWSafeHandle() override;

    KWSafe* target() const noexcept { return _target; }

private:
    friend class KWSafe;
    KWSafe* _target;
};

/// A non-owning pointer to a `KWSafe` object that reads null once the object
/// has been destroyed. It never keeps the object alive.
template <class T>
class KWSafePtr {
public:
    KWSafePtr() noexcept = default;

    /// Names an object.
    /// @throws KWNullPointerException (with the call stack) when object is
    ///         null; nothing is allocated then.
    explicit KWSafePtr(T* object) : _handle(KWSafe::holdSafeHandle(object)) {}

    KWSafePtr(const KWSafePtr&) noexcept = default;
    KWSafePtr(KWSafePtr&&) noexcept = default;
    KWSafePtr& operator=(const KWSafePtr&) noexcept = default;
    KWSafePtr& operator=(KWSafePtr&&) noexcept = default;
    ~KWSafePtr() = default;

    /// The object, or null when this pointer is empty or the object is gone.
    T* get() const noexcept
    {
        KWSafeHandle* handle = _handle.get();
        if (!handle)
            return nullptr;
        KWSafe* target = handle->target();
        if (!target)
            return nullptr;
        if constexpr (requires(KWSafe* s) { static_cast<T*>(s); })
            return static_cast<T*>(target);
        else
            return dynamic_cast<T*>(target); // reached through a virtual base
    }

    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    void reset() noexcept { _handle.reset(); }

    /// The shared handle (null when empty); for diagnostics and tests.
    const KWPtr<KWSafeHandle>& handle() const noexcept { return _handle; }

private:
    KWPtr<KWSafeHandle> _handle;
};

template <class T, class U>
bool operator==(const KWSafePtr<T>& a, const KWSafePtr<U>& b) noexcept
{
    return a.get() == b.get();
}

template <class T>
bool operator==(const KWSafePtr<T>& a, std::nullptr_t) noexcept
{
    return a.get() == nullptr;
}
