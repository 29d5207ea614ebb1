#pragma once

#include <kernwell/KWShared.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace kwptr_detail {

/// The `KWShared_base` of an object, found through the virtual-base offset of
/// its dynamic type.
template <class U>
KWShared_base* sharedBase(U* object) noexcept
{
    static_assert(std::is_base_of_v<KWShared_base, std::remove_cv_t<U>>,
                  "KWPtr holds only classes derived from KWShared");
    return const_cast<KWShared_base*>(static_cast<const KWShared_base*>(object));
}

/// Converts a source object pointer to the target type: a plain conversion for
/// an upcast (or the same type), a checked dynamic cast for a downcast (null
/// when the object is not a T), and the address of the complete object for a
/// `void` target.
template <class T, class U>
T* convert(U* object) noexcept
{
    if constexpr (std::is_void_v<std::remove_cv_t<U>>) {
        static_assert(std::is_void_v<std::remove_cv_t<T>>, "a KWPtr<void> converts only to KWPtr<void>");
        return object;
    } else if constexpr (std::is_void_v<std::remove_cv_t<T>>) {
        return dynamic_cast<T*>(object);
    } else if constexpr (std::is_convertible_v<U*, T*>) {
        return object;
    } else {
        static_assert(std::is_base_of_v<std::remove_cv_t<U>, std::remove_cv_t<T>>,
                      "KWPtr converts only between a class and its bases, or to void");
        return dynamic_cast<T*>(object);
    }
}

} // namespace kwptr_detail

/// The reference-counted pointer of the base library.
///
/// The count lives in a block attached to the object itself (through its
/// `KWShared_base`), created the first time any `KWPtr` takes hold of it. A raw
/// pointer may therefore be wrapped again and again, through any of its base
/// types, and all the pointers share one count.
///
/// Handing a raw pointer to a `KWPtr` hands over its ownership whatever the
/// outcome: an object that ends up held by nobody (a failed checked conversion,
/// an allocation failure while attaching its block) is deleted. Objects held
/// by `KWPtr`s must be allocated with `new` as whole objects and deleted by
/// nobody else.
///
/// Reading the pointer never touches the counts. Copies and releases of
/// pointers to the same object may happen on different threads at once; one
/// `KWPtr` object itself is not synchronised.
template <class T>
class KWPtr {
public:
    using element_type = T;

    KWPtr() noexcept = default;
    KWPtr(std::nullptr_t) noexcept {} // NOLINT: null converts implicitly

    /// Takes hold of a raw object (same or derived type).
    template <class U>
        requires std::is_convertible_v<U*, T*>
    explicit KWPtr(U* object)
    {
        *this = object;
    }

    KWPtr(const KWPtr& other) noexcept : _object(other._object)
    {
        if (_object)
            takeFrom(other._count);
    }

    /// Converting copy: the source's object seen as a base-class object.
    template <class U>
        requires std::is_convertible_v<U*, T*>
    KWPtr(const KWPtr<U>& other) noexcept : _object(other._object) // NOLINT: implicit upcast
    {
        if (_object)
            takeFrom(other._count);
    }

    KWPtr(KWPtr&& other) noexcept : _object(other._object), _count(other._count)
    {
        other._object = nullptr;
        other._count = nullptr;
    }

    template <class U>
        requires std::is_convertible_v<U*, T*>
    KWPtr(KWPtr<U>&& other) noexcept : _object(other._object), _count(other._count) // NOLINT
    {
        other._object = nullptr;
        other._count = nullptr;
    }

    ~KWPtr()
    {
        if (_count)
            _count->release();
    }

    KWPtr& operator=(const KWPtr& source) noexcept { return assign(source._object, source._count); }

    /// Shares another pointer's object: an upcast, a checked downcast (the
    /// target becomes empty when the object is not a T) or, for `KWPtr<void>`,
    /// the complete object.
    template <class U>
    KWPtr& operator=(const KWPtr<U>& source) noexcept
    {
        return assign(source._object, source._count);
    }

    KWPtr& operator=(KWPtr&& source) noexcept
    {
        if (this != &source) {
            KW_Sp_counted_base* old = _count;
            _object = source._object;
            _count = source._count;
            source._object = nullptr;
            source._count = nullptr;
            if (old)
                old->release();
        }
        return *this;
    }

    template <class U>
        requires std::is_convertible_v<U*, T*>
    KWPtr& operator=(KWPtr<U>&& source) noexcept
    {
        KW_Sp_counted_base* old = _count;
        _object = source._object;
        _count = source._count;
        source._object = nullptr;
        source._count = nullptr;
        if (old)
            old->release();
        return *this;
    }

    /// Takes hold of a raw object of the same type, a derived type or a base
    /// type (checked). The object is held for the duration through a
    /// temporary pointer of its own type, so an object that the conversion
    /// refuses, and that nothing else holds, is deleted.
    ///
    /// @throws std::bad_alloc when the object's count block cannot be made;
    ///         this pointer is then left as it was.
    template <class U>
    KWPtr& operator=(U* object)
    {
        if (!object) {
            reset();
            return *this;
        }
        KWPtr<U> holder;
        holder.adopt(object);
        return *this = holder;
    }

    KWPtr& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    void reset() noexcept
    {
        KW_Sp_counted_base* old = _count;
        _object = nullptr;
        _count = nullptr;
        if (old)
            old->release();
    }

    template <class U>
    void reset(U* object)
    {
        *this = object;
    }

    void swap(KWPtr& other) noexcept
    {
        std::swap(_object, other._object);
        std::swap(_count, other._count);
    }

    T* get() const noexcept { return _object; }
    T* operator->() const noexcept { return _object; }
    template <class X = T>
        requires(!std::is_void_v<X>)
    X& operator*() const noexcept
    {
        return *_object;
    }
    explicit operator bool() const noexcept { return _object != nullptr; }

    /// The number of `KWPtr`s holding the object (0 when empty).
    std::int32_t useCount() const noexcept { return _count ? _count->useCount() : 0; }
    /// The weak count of the object's block (0 when empty).
    std::int32_t weakCount() const noexcept { return _count ? _count->weakCount() : 0; }
    /// The object's count block, or null when empty.
    KW_Sp_counted_base* countBlock() const noexcept { return _count; }

private:
    template <class>
    friend class KWPtr;

    void takeFrom(KW_Sp_counted_base* block) noexcept
    {
        if (block)
            block->addRef();
        _count = block;
    }

    /// The assignment algorithm: convert, then take the new reference before
    /// giving the old one back, so that assigning a pointer to itself or to
    /// another pointer naming the same object changes nothing.
    template <class U>
    KWPtr& assign(U* sourceObject, KW_Sp_counted_base* sourceCount) noexcept
    {
        T* converted = kwptr_detail::convert<T>(sourceObject);
        KW_Sp_counted_base* old = _count;
        _object = converted;
        if (!converted) {
            _count = nullptr;
        } else {
            if (sourceCount)
                sourceCount->addRef();
            _count = sourceCount;
        }
        if (old)
            old->release();
        return *this;
    }

    /// Attaches the object's block and takes one reference. Empty on entry.
    void adopt(T* object)
    {
        KW_Sp_counted_base* block = kwptr_detail::sharedBase(object)->attachCount();
        block->addRef();
        _object = object;
        _count = block;
    }

    T* _object = nullptr;
    KW_Sp_counted_base* _count = nullptr;
};

/// Makes a new object and the first pointer to it.
template <class T, class... Args>
KWPtr<T> KWMakePtr(Args&&... args)
{
    return KWPtr<T>(new T(std::forward<Args>(args)...));
}

template <class T, class U>
bool operator==(const KWPtr<T>& a, const KWPtr<U>& b) noexcept
{
    return a.get() == b.get();
}

template <class T>
bool operator==(const KWPtr<T>& a, std::nullptr_t) noexcept
{
    return a.get() == nullptr;
}

template <class T, class U>
bool operator<(const KWPtr<T>& a, const KWPtr<U>& b) noexcept
{
    return a.get() < b.get();
}
