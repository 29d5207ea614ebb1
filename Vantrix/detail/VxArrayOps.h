#pragma once

// Growing, inserting into and removing from the base library's arrays, whose
// only resizing primitive is resize(count, capacity). Capacity grows by
// doubling, so appending stays linear.

#include <kernwell/KWArray.h>

#include <utility>

namespace vx_detail {

template <class A>
void reserveOneMore(A& array)
{
    const int count = array.count();
    if (count == array.capacity())
        array.resize(count, count < 4 ? 4 : 2 * count);
}

template <class A, class T>
void append(A& array, const T& value)
{
    reserveOneMore(array);
    const int count = array.count();
    array.resize(count + 1, array.capacity());
    array[count] = value;
}

/// Inserts value before index (0..count).
template <class A, class T>
void insertAt(A& array, int index, const T& value)
{
    const int count = array.count();
    if (index < 0 || index > count)
        A::badIndex(index, count);
    append(array, value);
    for (int i = count; i > index; --i)
        std::swap(array[i], array[i - 1]);
}

/// Removes the element at index (0..count − 1).
template <class A>
void removeAt(A& array, int index)
{
    const int count = array.count();
    if (index < 0 || index >= count)
        A::badIndex(index, count);
    for (int i = index; i + 1 < count; ++i)
        std::swap(array[i], array[i + 1]);
    array.resize(count - 1, array.capacity());
}

} // namespace vx_detail
