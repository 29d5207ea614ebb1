#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/MGenBlockRef.h>

#include <cstdint>

/// A vector over the reference-counted storage of the general matrix classes.
///
/// Element i is data()[i * stride()]. Copying or assigning a vector shares its
/// storage; it does not copy the elements.
///
/// Threading: storage counts are not atomic; a vector and everything sharing
/// its storage belong to one thread at a time.
///
/// Instantiated for double only.
template <class T>
class KW_EXPORT MGenVector {
public:
    /// An empty vector without storage.
    MGenVector();
    /// A zero-filled vector of `size` elements with stride 1. Throws
    /// KWIllegalArgumentException for a negative size.
    explicit MGenVector(std::int32_t size);
    MGenVector(const MGenVector& other);
    MGenVector(MGenVector&& other) noexcept;
    MGenVector& operator=(const MGenVector& other);
    MGenVector& operator=(MGenVector&& other) noexcept;
    ~MGenVector();

    std::int32_t size() const { return _size; }
    std::int32_t stride() const { return _stride; }
    /// Element 0, or null when there is no storage.
    T* data() const { return _data; }
    const MGenBlockRef<T>& block() const { return _block; }

    /// Element access; throws KWBadIndexException with
    /// "MVector index %d out of range %d" (the index, then the size) when the
    /// index is outside 0..size - 1.
    T& operator[](std::int32_t index);
    const T& operator[](std::int32_t index) const;

private:
    MGenBlockRef<T> _block;
    std::int32_t _size = 0;
    std::int32_t _stride = 1;
    T* _data = nullptr;

    void check(std::int32_t index) const;
};

extern template class KW_EXPORT MGenVector<double>;
