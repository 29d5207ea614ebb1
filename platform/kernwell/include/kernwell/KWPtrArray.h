#pragma once

#include <kernwell/KWArray.h>

/// A growable array of raw pointers. Whether it owns the objects is up to the
/// type that holds it: the array itself never deletes them.
template <class T>
class KWPtrArray : public KWArray<T*> {
public:
    KWPtrArray() noexcept = default;

    /// Appends object; the buffer grows by doubling (at least 4 slots).
    void append(T* object)
    {
        const int count = this->count();
        int capacity = this->capacity();
        if (count == capacity)
            capacity = capacity < 2 ? 4 : capacity * 2;
        this->resize(count + 1, capacity);
        (*this)[count] = object;
    }

    /// Drops every pointer and keeps the buffer.
    void clear() { this->resize(0, this->capacity()); }
};
