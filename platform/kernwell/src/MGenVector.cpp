/*
 * Implements a bounds-checked vector that reaches its elements through a data pointer and a
 * stride, so neighbours need not be adjacent in memory. Both index operators go through check,
 * which throws before an element is touched. A moved-from vector is left with size 0, stride 1 and
 * a null pointer, so indexing it throws too.
 */
#include <kernwell/MGenVector.h>

#include <kernwell/MMatrixError.h>

#include <cstddef>
#include <utility>

template <class T>
MGenVector<T>::MGenVector() = default;

template <class T>
MGenVector<T>::MGenVector(std::int32_t size)
    : _block(MGenBlockRef<T>::allocate(size)), _size(size), _stride(1), _data(_block.get())
{
}

template <class T>
MGenVector<T>::MGenVector(const MGenVector& other) = default;

template <class T>
MGenVector<T>::MGenVector(MGenVector&& other) noexcept
    : _block(std::move(other._block)),
      _size(std::exchange(other._size, 0)),
      _stride(std::exchange(other._stride, 1)),
      _data(std::exchange(other._data, nullptr))
{
}

template <class T>
MGenVector<T>& MGenVector<T>::operator=(const MGenVector& other) = default;

template <class T>
MGenVector<T>& MGenVector<T>::operator=(MGenVector&& other) noexcept
{
    if (this != &other) {
        _block = std::move(other._block);
        _size = std::exchange(other._size, 0);
        _stride = std::exchange(other._stride, 1);
        _data = std::exchange(other._data, nullptr);
    }
    return *this;
}

template <class T>
MGenVector<T>::~MGenVector() = default;

template <class T>
void MGenVector<T>::check(std::int32_t index) const
{
    if (index < 0 || index >= _size)
        MMatrixError::indexErr("MVector index %d out of range %d", index, _size);
}

template <class T>
T& MGenVector<T>::operator[](std::int32_t index)
{
    check(index);
    // Index 2 with stride 3 reads _data[6]; widening before the multiplication keeps the product
    // out of 32-bit overflow.
    return _data[static_cast<std::ptrdiff_t>(index) * _stride];
}

template <class T>
const T& MGenVector<T>::operator[](std::int32_t index) const
{
    check(index);
    return _data[static_cast<std::ptrdiff_t>(index) * _stride];
}

// The members are defined in this source, so the element type has to be instantiated here.
template class MGenVector<double>;
