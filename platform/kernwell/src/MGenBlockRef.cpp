/*
 * Shares one zero-filled heap block of elements among several references by counting them in a
 * header just before the first element. allocate() creates the block with a count of 1, copying
 * adds one, moving passes the reference on, and reset() frees the block with its last reference. A
 * null _elements is the empty state and has no header. The count is a plain integer, so references
 * to one block must not be copied or dropped on several threads at once.
 */
#include <kernwell/MGenBlockRef.h>

#include <kernwell/MMatrixError.h>

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace {

// The header is two int32: byte length, then reference count. Its 8 bytes keep
// the elements 8-aligned behind a malloc'd pointer.
constexpr std::size_t kHeaderBytes = 2 * sizeof(std::int32_t);

} // namespace

template <class T>
std::int32_t* MGenBlockRef<T>::header() const
{
    // Valid only for a non-null _elements; callers test that first.
    return reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(_elements) - kHeaderBytes);
}

template <class T>
MGenBlockRef<T>::MGenBlockRef(const MGenBlockRef& other) : _elements(other._elements)
{
    if (_elements)
        ++header()[1];
}

template <class T>
MGenBlockRef<T>::MGenBlockRef(MGenBlockRef&& other) noexcept : _elements(std::exchange(other._elements, nullptr))
{
}

template <class T>
MGenBlockRef<T>& MGenBlockRef<T>::operator=(const MGenBlockRef& other)
{
    // Take the new reference before dropping the old one: both may be the same block.
    MGenBlockRef copy(other);
    // copy leaves with the old block, and its destructor drops that reference.
    std::swap(_elements, copy._elements);
    return *this;
}

template <class T>
MGenBlockRef<T>& MGenBlockRef<T>::operator=(MGenBlockRef&& other) noexcept
{
    if (this != &other) {
        reset();
        _elements = std::exchange(other._elements, nullptr);
    }
    return *this;
}

template <class T>
MGenBlockRef<T>::~MGenBlockRef()
{
    reset();
}

template <class T>
void MGenBlockRef<T>::reset()
{
    if (!_elements)
        return;
    // Fetched before _elements is cleared, since header() computes its result from it.
    std::int32_t* h = header();
    _elements = nullptr;
    if (--h[1] == 0)
        std::free(h);
}

template <class T>
MGenBlockRef<T> MGenBlockRef<T>::allocate(std::int32_t count)
{
    static_assert(alignof(T) <= kHeaderBytes, "elements must be aligned by the block header");
    if (count < 0)
        MMatrixError::err("MMatrix size %d is negative", count);
    MGenBlockRef block;
    if (count == 0)
        return block;
    // The byte length has to fit the int32 header field: with 8-byte elements the largest count is
    // 268435455.
    if (static_cast<std::size_t>(count) > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / sizeof(T))
        throw std::bad_alloc();
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
    // Three doubles take 24 bytes plus 8 of header; only the 24 are recorded as the byte length.
    void* memory = std::calloc(1, kHeaderBytes + bytes);
    if (!memory)
        throw std::bad_alloc();
    auto* h = static_cast<std::int32_t*>(memory);
    h[0] = static_cast<std::int32_t>(bytes);
    h[1] = 1;
    block._elements = reinterpret_cast<T*>(static_cast<char*>(memory) + kHeaderBytes);
    return block;
}

template <class T>
std::int32_t MGenBlockRef<T>::byteLength() const
{
    return _elements ? header()[0] : 0;
}

template <class T>
std::int32_t MGenBlockRef<T>::refCount() const
{
    return _elements ? header()[1] : 0;
}

template class MGenBlockRef<double>;
