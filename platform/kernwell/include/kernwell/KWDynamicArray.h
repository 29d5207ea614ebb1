#pragma once

#include <kernwell/KWArray.h>

#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

/// A simple growable array of plain records that inserts in the middle.
///
/// Every slot of the buffer holds a default-constructed record; growing
/// doubles the capacity and copies the live records byte by byte, so the
/// record type must be trivially copyable.
template <class T>
class KWDynamicArray {
    static_assert(std::is_trivially_copyable_v<T>, "KWDynamicArray moves its records byte by byte");

public:
    /// A capacity of 0 is taken as 1: the buffer must be able to double.
    explicit KWDynamicArray(unsigned capacity = 20)
        : _capacity(capacity == 0 ? 1 : capacity), _data(new T[_capacity]())
    {
    }
    KWDynamicArray(const KWDynamicArray&) = delete;
    KWDynamicArray& operator=(const KWDynamicArray&) = delete;
    ~KWDynamicArray() { delete[] _data; }

    /// Inserts value before the element at index (index equal to the count
    /// appends).
    /// @return true when the buffer was reallocated (its capacity doubled).
    /// @throws KWBadIndexException when index is above the count, before any
    ///         change. @throws std::bad_alloc, leaving the array as it was.
    bool insert(unsigned index, const T& value)
    {
        if (index > _count)
            KWArray_base::badIndex(index, _count);
        const T record = value; // value may live in this array's buffer
        bool grown = false;
        if (_count == _capacity) {
            if (_capacity > std::numeric_limits<unsigned>::max() / 2)
                throw std::bad_array_new_length();
            const unsigned capacity = _capacity * 2;
            T* data = new T[capacity]();
            std::memcpy(static_cast<void*>(data), static_cast<const void*>(_data), sizeof(T) * _count);
            delete[] _data;
            _data = data;
            _capacity = capacity;
            grown = true;
        }
        std::memmove(static_cast<void*>(_data + index + 1), static_cast<const void*>(_data + index),
                     sizeof(T) * (_count - index));
        _data[index] = record;
        ++_count;
        return grown;
    }

    unsigned count() const noexcept { return _count; }
    unsigned capacity() const noexcept { return _capacity; }
    T* data() noexcept { return _data; }
    const T* data() const noexcept { return _data; }

    /// @throws KWBadIndexException when index is not below the count.
    T& operator[](unsigned index)
    {
        if (index >= _count)
            KWArray_base::badIndex(index, _count);
        return _data[index];
    }
    const T& operator[](unsigned index) const
    {
        if (index >= _count)
            KWArray_base::badIndex(index, _count);
        return _data[index];
    }

private:
    unsigned _count = 0;
    unsigned _capacity;
    T* _data;
};
