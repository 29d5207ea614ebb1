#pragma once

#include <kernwell/KernwellExport.h>

#include <cstdint>

/// A counted reference to a storage block of the general matrix classes.
///
/// A block is one allocation: a header of two 32-bit integers (the length of
/// the element area in bytes, then the reference count) followed by the
/// elements. The reference points at the first element; the header lies just
/// before it. A new block is zero-filled and starts with a count of 1; copying
/// a reference increments the count, destroying one decrements it and frees the
/// block at 0. A null reference stands for "no storage" (zero elements).
///
/// Threading: the count is a plain integer, not atomic. A block and every
/// matrix, view and vector that shares it must be used by one thread at a time.
template <class T>
class KW_EXPORT MGenBlockRef {
public:
    MGenBlockRef() = default;
    MGenBlockRef(const MGenBlockRef& other);
    MGenBlockRef(MGenBlockRef&& other) noexcept;
    MGenBlockRef& operator=(const MGenBlockRef& other);
    MGenBlockRef& operator=(MGenBlockRef&& other) noexcept;
    ~MGenBlockRef();

    /// A new zero-filled block of `count` elements with a reference count of 1,
    /// or a null reference when count is 0. Throws std::bad_alloc when the
    /// allocation fails or the byte length does not fit the 32-bit header, and
    /// KWIllegalArgumentException for a negative count.
    static MGenBlockRef allocate(std::int32_t count);

    /// The first element, or null.
    T* get() const { return _elements; }
    explicit operator bool() const { return _elements != nullptr; }

    /// Length of the element area in bytes (0 for a null reference).
    std::int32_t byteLength() const;
    /// Number of references to the block (0 for a null reference).
    std::int32_t refCount() const;

    /// Drops this reference; the reference becomes null.
    void reset();

private:
    std::int32_t* header() const;

    T* _elements = nullptr;
};

extern template class KW_EXPORT MGenBlockRef<double>;
