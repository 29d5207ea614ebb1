/*
 * Implements a two-dimensional matrix as a window on a shared element block: an origin pointer, a
 * size and one stride per direction. Copying, slicing with ranges and transposing yield windows on
 * the same elements, so a write through one shows in the others; copy() and a reallocating
 * resize() produce a separate block. Element (row, col) lies row * _rowStride + col * _colStride
 * elements after _data, which lets set() and the matrix product work on any window whatever its
 * layout.
 */
#include <kernwell/MGenMatrix.h>

#include <kernwell/MMatrixError.h>

#include <algorithm>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// Element count of a rows x cols block; sizes whose byte length cannot be held
// by the block header fail like any other allocation.
template <class T>
std::int32_t elementCount(std::int32_t rows, std::int32_t cols)
{
    if (rows < 0 || cols < 0)
        MMatrixError::err("MMatrix size %d x %d is negative", rows, cols);
    // Multiplied in 64 bits, as 65536 x 65536 would overflow int32.
    const std::int64_t count = static_cast<std::int64_t>(rows) * cols;
    if (count > std::numeric_limits<std::int32_t>::max())
        throw std::bad_alloc();
    return static_cast<std::int32_t>(count);
}

} // namespace

template <class T>
MGenMatrix<T>::MGenMatrix() = default;

// A column-major 2 x 3 matrix gets strides 1 and 2, so element (1, 2) is at 1 * 1 + 2 * 2 = 5, the
// last of six. Any layout value other than kColumnMajor packs by rows.
template <class T>
MGenMatrix<T>::MGenMatrix(std::int32_t rows, std::int32_t cols, Layout layout)
    : _block(MGenBlockRef<T>::allocate(elementCount<T>(rows, cols))),
      _rows(rows),
      _cols(cols),
      _rowStride(layout == kColumnMajor ? 1 : cols),
      _colStride(layout == kColumnMajor ? rows : 1),
      _data(_block.get())
{
}

template <class T>
MGenMatrix<T>::MGenMatrix(const MGenMatrix& other) = default;

// The source is left as an empty 0 x 0 matrix, so it keeps no pointer into a block it no longer
// holds.
template <class T>
MGenMatrix<T>::MGenMatrix(MGenMatrix&& other) noexcept
    : _block(std::move(other._block)),
      _rows(std::exchange(other._rows, 0)),
      _cols(std::exchange(other._cols, 0)),
      _rowStride(std::exchange(other._rowStride, 1)),
      _colStride(std::exchange(other._colStride, 0)),
      _data(std::exchange(other._data, nullptr))
{
}

template <class T>
MGenMatrix<T>& MGenMatrix<T>::operator=(const MGenMatrix& other) = default;

template <class T>
MGenMatrix<T>& MGenMatrix<T>::operator=(MGenMatrix&& other) noexcept
{
    if (this != &other) {
        _block = std::move(other._block);
        _rows = std::exchange(other._rows, 0);
        _cols = std::exchange(other._cols, 0);
        _rowStride = std::exchange(other._rowStride, 1);
        _colStride = std::exchange(other._colStride, 0);
        _data = std::exchange(other._data, nullptr);
    }
    return *this;
}

template <class T>
MGenMatrix<T>::~MGenMatrix() = default;

template <class T>
void MGenMatrix<T>::checkRow(std::int32_t row) const
{
    // With no rows every index fails, and the message then shows the range 0..-1.
    if (row < 0 || row >= _rows)
        MMatrixError::indexErr("MMatrix row %d out of range 0..%d", row, _rows - 1);
}

template <class T>
void MGenMatrix<T>::checkCol(std::int32_t col) const
{
    if (col < 0 || col >= _cols)
        MMatrixError::indexErr("MMatrix col %d out of range 0..%d", col, _cols - 1);
}

template <class T>
void MGenMatrix<T>::resize(std::int32_t rows, std::int32_t cols, Layout layout)
{
    // At the same size nothing is done if the strides already match the requested layout, or if
    // layout is neither of the two tested. A slice with gaps between its elements fails the stride
    // test and is repacked.
    if (rows == _rows && cols == _cols) {
        if (layout == kColumnMajor) {
            if (_rowStride == 1 && _colStride == _rows)
                return;
        } else if (layout == kRowMajor) {
            if (_colStride == 1 && _rowStride == _cols)
                return;
        } else {
            return;
        }
    }

    // The new block is zero-filled, so elements outside the kept top-left part read as 0. Other
    // windows on the old block keep it and are no longer connected to this matrix.
    MGenMatrix fresh(rows, cols, layout);
    const std::int32_t keepRows = std::min(_rows, rows);
    const std::int32_t keepCols = std::min(_cols, cols);
    if (keepRows > 0 && keepCols > 0) {
        // Ranges include both ends, hence the - 1; resizing 2 x 3 to 4 x 2 keeps rows 0..1 and
        // columns 0..1.
        const MRange rowRange(0, keepRows - 1);
        const MRange colRange(0, keepCols - 1);
        fresh(rowRange, colRange).set((*this)(rowRange, colRange));
    }
    *this = std::move(fresh);
}

template <class T>
MGenMatrix<T> MGenMatrix<T>::operator()(MRange rows, MRange cols) const
{
    // Both ends must be existing indices, so an empty matrix cannot be sliced.
    checkRow(rows.first);
    checkRow(rows.last);
    checkCol(cols.first);
    checkCol(cols.last);
    // A negative count would give a view with a negative size, which every
    // later loop and check misreads.
    if (rows.count() < 0)
        MMatrixError::indexErr("MMatrix row range %d..%d reversed", rows.first, rows.last);
    if (cols.count() < 0)
        MMatrixError::indexErr("MMatrix col range %d..%d reversed", cols.first, cols.last);

    MGenMatrix view(*this);
    view._rows = rows.count();
    view._cols = cols.count();
    // The strides stay those of the parent; only the origin moves. With strides 1 and 4, starting
    // at row 1, column 2 shifts it by 1 + 8 = 9 elements.
    view._data = _data + static_cast<std::ptrdiff_t>(rows.first) * _rowStride +
                 static_cast<std::ptrdiff_t>(cols.first) * _colStride;
    return view;
}

template <class T>
T& MGenMatrix<T>::operator()(std::int32_t row, std::int32_t col)
{
    checkRow(row);
    checkCol(col);
    return _data[static_cast<std::ptrdiff_t>(row) * _rowStride + static_cast<std::ptrdiff_t>(col) * _colStride];
}

template <class T>
const T& MGenMatrix<T>::operator()(std::int32_t row, std::int32_t col) const
{
    checkRow(row);
    checkCol(col);
    return _data[static_cast<std::ptrdiff_t>(row) * _rowStride + static_cast<std::ptrdiff_t>(col) * _colStride];
}

template <class T>
MGenMatrix<T> MGenMatrix<T>::transposed() const
{
    MGenMatrix view(*this);
    // Swapping sizes and strides makes (i, j) of the view address (j, i) here, without moving an
    // element.
    std::swap(view._rows, view._cols);
    std::swap(view._rowStride, view._colStride);
    return view;
}

template <class T>
template <class U>
void MGenMatrix<T>::set(const MGenMatrix<U>& source)
{
    if constexpr (std::is_same_v<T, U>) {
        if (&source == this)
            return;
    }
    if (_rows != source.rows())
        MMatrixError::err("MMatrix row mismatch %d != %d", _rows, source.rows());
    if (_cols != source.cols())
        MMatrixError::err("MMatrix col mismatch %d != %d", _cols, source.cols());

    if constexpr (std::is_same_v<T, U>) {
        // Overlapping views of one block (a matrix shifted onto itself) would
        // read elements already overwritten; go through a private copy.
        if (_block && _block.get() == source.block().get()) {
            set(source.copy(kColumnMajor));
            // The copy has a block of its own, so the nested set() passes this branch and runs the
            // loop below.
            return;
        }
    }

    const U* src = source.data();
    for (std::int32_t i = 0; i < _rows; ++i) {
        for (std::int32_t j = 0; j < _cols; ++j) {
            _data[static_cast<std::ptrdiff_t>(i) * _rowStride + static_cast<std::ptrdiff_t>(j) * _colStride] =
                static_cast<T>(src[static_cast<std::ptrdiff_t>(i) * source.rowStride() +
                                   static_cast<std::ptrdiff_t>(j) * source.colStride()]);
        }
    }
}

template <class T>
MGenMatrix<T> MGenMatrix<T>::copy(Layout layout) const
{
    MGenMatrix result(_rows, _cols, layout);
    result.set(*this);
    return result;
}

template class MGenMatrix<double>;
// Instantiating the class leaves out its member templates, so set is named separately.
template void MGenMatrix<double>::set<double>(const MGenMatrix<double>&);

// Matrix product: result (i, j) sums a(i, t) * b(t, j) over the columns of a. Further rows of b
// are ignored, so 2 x 3 times 5 x 4 gives 2 x 4 from rows 0..2 of b.
MGenMatrix<double> operator%(const MGenMatrix<double>& a, const MGenMatrix<double>& b)
{
    const std::int32_t rows = a.rows();
    const std::int32_t inner = a.cols();
    const std::int32_t cols = b.cols();
    // Only the first `inner` rows of b are read; fewer would read outside b.
    if (b.rows() < inner)
        MMatrixError::err("MMatrix row mismatch %d != %d", inner, b.rows());

    // The result has its own block, so a and b may be windows on the same elements. If a has no
    // columns, each sum stays 0.
    MGenMatrix<double> result(rows, cols, MGenMatrix<double>::kColumnMajor);
    double* out = result.data();
    const double* pa = a.data();
    const double* pb = b.data();
    const std::ptrdiff_t ars = a.rowStride(), acs = a.colStride();
    const std::ptrdiff_t brs = b.rowStride(), bcs = b.colStride();
    for (std::int32_t j = 0; j < cols; ++j) {
        for (std::int32_t i = 0; i < rows; ++i) {
            double sum = 0.0;
            for (std::int32_t t = 0; t < inner; ++t)
                sum += pa[i * ars + t * acs] * pb[t * brs + j * bcs];
            out[i + static_cast<std::ptrdiff_t>(j) * rows] = sum;
        }
    }
    return result;
}
