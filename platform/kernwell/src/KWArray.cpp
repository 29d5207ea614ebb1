/*
 * Supplies the array base with its throwing error helpers and with raw zero-filled storage.
 */
#include <kernwell/KWArray.h>

#include <kernwell/KWException.h>

#include <limits>

void KWArray_base::badIndex(long long index, long long count)
{
    throw KWBadIndexException(KWString::ssprintf("index %lld out of range (count %lld)", index, count));
}

void KWArray_base::negativeCount() { throw KWIllegalArgumentException(KWString("KWArray::resize")); }

void* KWArray_base::allocateZeroed(std::size_t count, std::size_t size, std::size_t alignment)
{
    if (count == 0)
        return nullptr;
    // Dividing avoids a product that wraps round and allocates too little; `size` must not be 0.
    if (count > std::numeric_limits<std::size_t>::max() / size)
        throw std::bad_array_new_length();
    const std::size_t bytes = count * size;
    void* buffer = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__
                       ? ::operator new(bytes, std::align_val_t(alignment))
                       : ::operator new(bytes);
    std::memset(buffer, 0, bytes);
    return buffer;
}

// Pass the alignment used for allocation: storage from aligned new must go back through aligned
// delete. Null, the result for a zero count, is accepted.
void KWArray_base::deallocate(void* buffer, std::size_t alignment) noexcept
{
    if (!buffer)
        return;
    if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        ::operator delete(buffer, std::align_val_t(alignment));
    else
        ::operator delete(buffer);
}
