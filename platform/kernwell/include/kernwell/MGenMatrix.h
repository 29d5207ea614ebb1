#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/MGenBlockRef.h>
#include <kernwell/MRange.h>

#include <cstdint>

/// A general matrix of any size over reference-counted storage.
///
/// Element (i, j) is data()[i * rowStride() + j * colStride()]. Views (the
/// sub-ranges of operator() and transposed()) share the storage block of their
/// source and hold their own reference to it, so a view stays valid after its
/// source is resized or destroyed.
///
/// Copying or assigning a matrix makes another view of the same storage, not a
/// copy of the elements: use copy() for storage of its own and set() to copy
/// elements into existing storage.
///
/// Errors: index and range errors throw KWBadIndexException, size mismatches
/// KWIllegalArgumentException (see MMatrixError); allocation failures throw
/// std::bad_alloc.
///
/// Threading: storage counts are not atomic; a matrix and everything sharing
/// its storage belong to one thread at a time.
///
/// Instantiated for double only.
template <class T>
class KW_EXPORT MGenMatrix {
public:
    /// kColumnMajor: rowStride 1, colStride = rows. kRowMajor: rowStride =
    /// cols, colStride 1. Other values are accepted; resize() and copy() lay
    /// them out like kRowMajor.
    enum Layout : std::int32_t { kColumnMajor = 0, kRowMajor = 1 };

    /// An empty 0x0 matrix without storage.
    MGenMatrix();
    /// A zero-filled rows x cols matrix with storage of its own.
    MGenMatrix(std::int32_t rows, std::int32_t cols, Layout layout = kColumnMajor);
    MGenMatrix(const MGenMatrix& other);
    MGenMatrix(MGenMatrix&& other) noexcept;
    MGenMatrix& operator=(const MGenMatrix& other);
    MGenMatrix& operator=(MGenMatrix&& other) noexcept;
    ~MGenMatrix();

    std::int32_t rows() const { return _rows; }
    std::int32_t cols() const { return _cols; }
    std::int32_t rowStride() const { return _rowStride; }
    std::int32_t colStride() const { return _colStride; }
    /// Element (0, 0), or null when there is no storage.
    T* data() const { return _data; }
    const MGenBlockRef<T>& block() const { return _block; }

    /// Gives the matrix the new size, keeping the overlapping top-left
    /// elements; new elements are zero. Nothing happens (and nothing is
    /// allocated) when the size is unchanged and the strides already match
    /// the layout, or when the size is unchanged and the layout is neither
    /// kColumnMajor nor kRowMajor. Throws KWIllegalArgumentException for a
    /// negative size.
    void resize(std::int32_t rows, std::int32_t cols, Layout layout);

    /// A view of the sub-matrix rows.first..rows.last x cols.first..cols.last
    /// sharing this storage. Throws KWBadIndexException with "MMatrix row %d
    /// out of range 0..%d" / "MMatrix col %d out of range 0..%d" for a bound
    /// outside the matrix. A range with last == first - 1 gives an empty
    /// view; a range reversed further throws KWBadIndexException with
    /// "MMatrix row range %d..%d reversed" / "MMatrix col range %d..%d reversed".
    MGenMatrix operator()(MRange rows, MRange cols) const;

    /// Element access, checked like the ranges of operator()(MRange, MRange).
    T& operator()(std::int32_t row, std::int32_t col);
    const T& operator()(std::int32_t row, std::int32_t col) const;

    /// The transpose as a view sharing this storage (rows and cols exchanged,
    /// and the strides with them).
    MGenMatrix transposed() const;

    /// Copies the elements of a source of the same size into this matrix's
    /// elements (into the shared storage for a view). Safe when source and
    /// destination overlap in the same storage. Throws
    /// KWIllegalArgumentException with "MMatrix row mismatch %d != %d" or
    /// "MMatrix col mismatch %d != %d" (this size first) when sizes differ.
    template <class U>
    void set(const MGenMatrix<U>& source);

    /// A new matrix with storage of its own holding the same elements; strides
    /// (1, rows) for kColumnMajor, (cols, 1) for any other layout.
    MGenMatrix copy(Layout layout) const;

private:
    MGenBlockRef<T> _block;
    std::int32_t _rows = 0;
    std::int32_t _cols = 0;
    std::int32_t _rowStride = 1;
    std::int32_t _colStride = 0;
    T* _data = nullptr;

    void checkRow(std::int32_t row) const;
    void checkCol(std::int32_t col) const;
};

extern template class KW_EXPORT MGenMatrix<double>;
extern template KW_EXPORT void MGenMatrix<double>::set<double>(const MGenMatrix<double>&);

/// The product A·B as a new rows(A) x cols(B) matrix in column-major layout
/// with storage of its own. Both operands are read through their own strides,
/// so views and transposes may be passed. B must have at least cols(A) rows
/// (only the first cols(A) are read); fewer throws KWIllegalArgumentException
/// "MMatrix row mismatch %d != %d" (cols(A), rows(B)).
KW_EXPORT MGenMatrix<double> operator%(const MGenMatrix<double>& a, const MGenMatrix<double>& b);
