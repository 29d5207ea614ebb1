#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

/// The non-template part of every `KWArray`: index reports and raw buffers.
class KW_EXPORT KWArray_base {
public:
    /// Reports an index that is not below the count.
    /// @throws KWBadIndexException naming the index and the count; never returns.
    KW_NORETURN static void badIndex(long long index, long long count);

    /// A buffer of count slots of the given size, filled with zero bytes; null
    /// for count 0. @throws std::bad_alloc
    static void* allocateZeroed(std::size_t count, std::size_t size, std::size_t alignment);
    static void deallocate(void* buffer, std::size_t alignment) noexcept;

protected:
    /// @throws KWIllegalArgumentException "KWArray::resize"
    KW_NORETURN static void negativeCount();
};

/// How an array constructs, copies and destroys its elements.
///
/// Scalars (arithmetic types, raw pointers, plain records with a trivial
/// default constructor and trivial copies) are zero-filled, copied byte by
/// byte and need no destruction; other classes use their default constructor,
/// copy constructor and destructor. `KWPtr` and `KWSafePtr` elements start
/// null, take a reference on the count block when copied and release it when
/// destroyed.
template <class T>
struct KWArray_Traits {
    static constexpr bool isScalar =
        std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>;

    static void construct(T* slot)
    {
        if constexpr (isScalar)
            std::memset(static_cast<void*>(slot), 0, sizeof(T));
        else
            ::new (static_cast<void*>(slot)) T();
    }
    static void copy(T* slot, const T& from)
    {
        if constexpr (isScalar)
            std::memcpy(static_cast<void*>(slot), static_cast<const void*>(&from), sizeof(T));
        else
            ::new (static_cast<void*>(slot)) T(from);
    }
    static void destroy(T* slot) noexcept
    {
        if constexpr (!isScalar)
            slot->~T();
    }
};

template <class U>
struct KWArray_Traits<KWPtr<U>> {
    static constexpr bool isScalar = false;
    static void construct(KWPtr<U>* slot) { ::new (static_cast<void*>(slot)) KWPtr<U>(); }
    static void copy(KWPtr<U>* slot, const KWPtr<U>& from) { ::new (static_cast<void*>(slot)) KWPtr<U>(from); }
    static void destroy(KWPtr<U>* slot) noexcept { slot->~KWPtr<U>(); }
};

template <class U>
struct KWArray_Traits<KWSafePtr<U>> {
    static constexpr bool isScalar = false;
    static void construct(KWSafePtr<U>* slot) { ::new (static_cast<void*>(slot)) KWSafePtr<U>(); }
    static void copy(KWSafePtr<U>* slot, const KWSafePtr<U>& from) { ::new (static_cast<void*>(slot)) KWSafePtr<U>(from); }
    static void destroy(KWSafePtr<U>* slot) noexcept { slot->~KWSafePtr<U>(); }
};

/// The base library's growable array.
///
/// `resize(count, capacity)` sets the number of live elements and the size of
/// the buffer in one call: the buffer is kept when the capacity stays the
/// same, and replaced whenever it changes, also to shrink. An array belongs to
/// one owner at a time and is not locked.
template <class T, class Traits = KWArray_Traits<T>>
class KWArray : public KWArray_base {
public:
    KWArray() noexcept = default;
    KWArray(int count, int capacity) { resize(count, capacity); }
    KWArray(const KWArray& other);
    KWArray(KWArray&& other) noexcept
        : _capacity(std::exchange(other._capacity, 0)), _count(std::exchange(other._count, 0)),
          _data(std::exchange(other._data, nullptr))
    {
    }
    KWArray& operator=(const KWArray& other);
    KWArray& operator=(KWArray&& other) noexcept;
    virtual ~KWArray();

    /// Sets the count to count and the capacity to the larger of capacity and
    /// count. New elements are constructed (scalars: zero bytes), dropped ones
    /// destroyed.
    /// @throws KWIllegalArgumentException "KWArray::resize" when count is
    ///         negative, before any change.
    /// @throws std::bad_alloc (or an element constructor's exception); the
    ///         array then keeps its old buffer, count, capacity and elements.
    void resize(int count, int capacity);

    int count() const noexcept { return _count; }
    int capacity() const noexcept { return _capacity; }
    bool isEmpty() const noexcept { return _count == 0; }
    T* data() noexcept { return _data; }
    const T* data() const noexcept { return _data; }

    /// @throws KWBadIndexException when index is negative or not below count.
    T& operator[](int index)
    {
        checkIndex(index);
        return _data[index];
    }
    const T& operator[](int index) const
    {
        checkIndex(index);
        return _data[index];
    }

    T* begin() noexcept { return _data; }
    T* end() noexcept { return _data + _count; }
    const T* begin() const noexcept { return _data; }
    const T* end() const noexcept { return _data + _count; }

    /// Three-way comparison for the C library's sort: -1 when *a < *b, 1 when
    /// *a > *b, else 0, through the element type's < and > operators.
    static int less_than(const void* a, const void* b)
    {
        const T& left = *static_cast<const T*>(a);
        const T& right = *static_cast<const T*>(b);
        if (left < right)
            return -1;
        if (left > right)
            return 1;
        return 0;
    }

    /// Sorts the elements in place by `less_than`; not stable.
    void sort();

    /// Sorts the elements in place with a gnome sort: compare(a, b) returns
    /// -1, 0 or 1; only neighbours out of order are swapped, so equal elements
    /// keep their order.
    template <class Compare>
    void gnomeSort(Compare compare);

private:
    void checkIndex(int index) const
    {
        // One unsigned comparison also refuses negative indices.
        if (static_cast<unsigned>(index) >= static_cast<unsigned>(_count))
            badIndex(index, _count);
    }
    static T* allocateSlots(int capacity)
    {
        return static_cast<T*>(allocateZeroed(static_cast<std::size_t>(capacity), sizeof(T), alignof(T)));
    }
    static void destroyRange(T* data, int from, int to) noexcept
    {
        for (int i = from; i < to; ++i)
            Traits::destroy(data + i);
    }
    /// Constructs slots from..to-1; on failure destroys those made and rethrows.
    static void constructRange(T* data, int from, int to)
    {
        int i = from;
        try {
            for (; i < to; ++i)
                Traits::construct(data + i);
        } catch (...) {
            destroyRange(data, from, i);
            throw;
        }
    }
    void swap(KWArray& other) noexcept
    {
        std::swap(_capacity, other._capacity);
        std::swap(_count, other._count);
        std::swap(_data, other._data);
    }

    int _capacity = 0;
    int _count = 0;
    T* _data = nullptr;
};

template <class T, class Traits>
KWArray<T, Traits>::KWArray(const KWArray& other)
{
    T* data = allocateSlots(other._capacity);
    int i = 0;
    try {
        for (; i < other._count; ++i)
            Traits::copy(data + i, other._data[i]);
    } catch (...) {
        destroyRange(data, 0, i);
        deallocate(data, alignof(T));
        throw;
    }
    _capacity = other._capacity;
    _count = other._count;
    _data = data;
}

template <class T, class Traits>
KWArray<T, Traits>& KWArray<T, Traits>::operator=(const KWArray& other)
{
    if (this != &other) {
        KWArray copy(other);
        swap(copy);
    }
    return *this;
}

template <class T, class Traits>
KWArray<T, Traits>& KWArray<T, Traits>::operator=(KWArray&& other) noexcept
{
    if (this != &other) {
        KWArray taken(std::move(other));
        swap(taken);
    }
    return *this;
}

template <class T, class Traits>
KWArray<T, Traits>::~KWArray()
{
    // An array that never held a buffer (count and capacity 0) has nothing
    // to destroy or free: arrays made and dropped empty cost no calls.
    if (!_data)
        return;
    destroyRange(_data, 0, _count);
    deallocate(_data, alignof(T));
    _data = nullptr;
    _capacity = 0;
}

template <class T, class Traits>
void KWArray<T, Traits>::resize(int count, int capacity)
{
    const int newCapacity = capacity >= count ? capacity : count;
    if (count < 0)
        negativeCount();

    if (newCapacity == _capacity) {
        if (_count > count) {
            destroyRange(_data, count, _count);
        } else if (_count < count) {
            constructRange(_data, _count, count);
        }
        _count = count;
        return;
    }

    // A new buffer. The kept elements are all copied before any old one is
    // destroyed, so a failing allocation or copy leaves the array untouched.
    T* data = newCapacity != 0 ? allocateSlots(newCapacity) : nullptr;
    const int kept = _count < count ? _count : count;
    int copied = 0;
    try {
        for (; copied < kept; ++copied)
            Traits::copy(data + copied, _data[copied]);
        constructRange(data, kept, count);
    } catch (...) {
        destroyRange(data, 0, copied);
        deallocate(data, alignof(T));
        throw;
    }
    destroyRange(_data, 0, _count);
    deallocate(_data, alignof(T));
    _data = data;
    _capacity = newCapacity;
    _count = count;
}

template <class T, class Traits>
void KWArray<T, Traits>::sort()
{
    if (_count == 0)
        return;
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::qsort(_data, static_cast<std::size_t>(_count), sizeof(T), &KWArray::less_than);
    } else {
        // The C sort moves elements byte by byte, which only plain data
        // survives; others go through the same comparison with swaps.
        for (int i = 1; i < _count; ++i)
            for (int j = i; j > 0 && less_than(_data + j, _data + j - 1) < 0; --j)
                std::swap(_data[j], _data[j - 1]);
    }
}

template <class T, class Traits>
template <class Compare>
void KWArray<T, Traits>::gnomeSort(Compare compare)
{
    int i = 1;
    while (i < _count) {
        if (i == 0 || compare(_data[i - 1], _data[i]) <= 0) {
            ++i;
        } else {
            std::swap(_data[i - 1], _data[i]);
            --i;
        }
    }
}
