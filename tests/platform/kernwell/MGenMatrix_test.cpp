/*
 * These tests fix how matrices, vectors and their counted storage blocks behave. A matrix is a
 * size, two strides and a handle on a block, and element (i, j) lies at data()[i * rowStride + j *
 * colStride]. Plain copies, range views and transposes therefore share one block and write through
 * to each other, while copy(), the product `%` and a resize that changes size or layout give new
 * storage. Expected values are built with fromRows and checked with sameElements, which go by row
 * and column, so the two sides may differ in layout.
 */
#include <kernwell/KWException.h>
#include <kernwell/MGenBlockRef.h>
#include <kernwell/MGenMatrix.h>
#include <kernwell/MGenVector.h>
#include <kernwell/MMatrixError.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Matrix = MGenMatrix<double>;

// Builds a matrix from numbers written row by row, whatever the layout in memory. There has to be
// at least one row, and the first one sets the column count: a longer row would run into the index
// check, a shorter one would leave zeros at its end.
Matrix fromRows(std::initializer_list<std::initializer_list<double>> rows,
                Matrix::Layout layout = Matrix::kColumnMajor)
{
    const auto r = static_cast<std::int32_t>(rows.size());
    const auto c = static_cast<std::int32_t>(rows.begin()->size());
    Matrix m(r, c, layout);
    std::int32_t i = 0;
    for (const auto& row : rows) {
        std::int32_t j = 0;
        for (double v : row)
            m(i, j++) = v;
        ++i;
    }
    return m;
}

// Element-wise comparison that names the first differing element.
testing::AssertionResult sameElements(const Matrix& actual, const Matrix& expected)
{
    // The sizes come first because the loops below use the bounds of `actual` to index `expected`,
    // which throws outside its own range.
    if (actual.rows() != expected.rows() || actual.cols() != expected.cols())
        return testing::AssertionFailure() << "size " << actual.rows() << "x" << actual.cols() << " != "
                                           << expected.rows() << "x" << expected.cols();
    // Compared exactly, without a tolerance: the tests use small whole numbers, which a double
    // holds and multiplies without rounding.
    for (std::int32_t i = 0; i < actual.rows(); ++i)
        for (std::int32_t j = 0; j < actual.cols(); ++j)
            if (actual(i, j) != expected(i, j))
                return testing::AssertionFailure() << "(" << i << ", " << j << "): " << actual(i, j)
                                                   << " != " << expected(i, j);
    // Two matrices without elements get here too, if their sizes agree: 0x3 equals 0x3 but not
    // 0x5.
    return testing::AssertionSuccess();
}

} // namespace

TEST(MGenBlockRef, NewBlockIsZeroFilledWithCountOneAndHeaderBeforeElements)
{
    MGenBlockRef<double> block = MGenBlockRef<double>::allocate(5);
    ASSERT_TRUE(block);
    EXPECT_EQ(block.refCount(), 1);
    EXPECT_EQ(block.byteLength(), 40);
    // Two 32-bit integers lie right before the first element: the length in bytes, then the
    // reference count. Stepping back two of them is 8 bytes, the size of one double.
    const auto* header = reinterpret_cast<const std::int32_t*>(block.get()) - 2;
    EXPECT_EQ(header[0], 40);
    EXPECT_EQ(header[1], 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(block.get()[i], 0.0);
}

TEST(MGenBlockRef, CopiesCountAndReleaseFreesAtZero)
{
    MGenBlockRef<double> block = MGenBlockRef<double>::allocate(2);
    {
        MGenBlockRef<double> second(block);
        MGenBlockRef<double> third;
        third = block;
        EXPECT_EQ(block.refCount(), 3);
        // A second name for `third`, so the next line assigns a handle to itself. If it released
        // and took the block unevenly, the count would no longer be 3.
        const MGenBlockRef<double>& same = third;
        third = same; // self-assignment keeps the count
        EXPECT_EQ(block.refCount(), 3);
    }
    // `second` and `third` gave up their shares at the end of the block above.
    EXPECT_EQ(block.refCount(), 1);
    block.reset();
    EXPECT_FALSE(block);
    // An empty handle can still be asked for its count and answers 0.
    EXPECT_EQ(block.refCount(), 0);
}

TEST(MGenBlockRef, ZeroCountHasNoStorageAndNegativeIsRefused)
{
    // Zero elements is a valid request that gives an empty handle; only a negative count is an
    // error.
    EXPECT_FALSE(MGenBlockRef<double>::allocate(0));
    EXPECT_THROW(MGenBlockRef<double>::allocate(-1), KWIllegalArgumentException);
}

TEST(MGenMatrix, ConstructionLaysOutStridesByLayout)
{
    struct Case {
        std::int32_t layout;
        std::int32_t rowStride, colStride;
    };
    // Layout 0 puts the elements of a column next to each other, so a step along the row skips 2
    // rows' worth. Layout 1 puts rows together, and a step down skips 3 columns. The 7 shows that
    // a value without a name is laid out like 1.
    for (const Case& c : {Case{0, 1, 2}, Case{1, 3, 1}, Case{7, 3, 1}}) {
        Matrix m(2, 3, static_cast<Matrix::Layout>(c.layout));
        EXPECT_EQ(m.rowStride(), c.rowStride) << "layout " << c.layout;
        EXPECT_EQ(m.colStride(), c.colStride) << "layout " << c.layout;
        EXPECT_EQ(m.block().byteLength(), 6 * 8);
        // A new matrix starts at the first element of its block; a view may start further in.
        EXPECT_EQ(m.data(), m.block().get());
    }
}

TEST(MGenMatrix, ElementAddressingGoesThroughStrides)
{
    Matrix m(2, 3, Matrix::kRowMajor);
    m(1, 2) = 5.0;
    // Index 5, the last of six elements. The column-major case below ends at 1 + 4 = 5 as well,
    // but element (1, 0) would be at 3 here and at 1 there.
    EXPECT_EQ(m.data()[1 * 3 + 2 * 1], 5.0);
    Matrix c(2, 3, Matrix::kColumnMajor);
    c(1, 2) = 6.0;
    EXPECT_EQ(c.data()[1 * 1 + 2 * 2], 6.0);
}

TEST(MGenMatrix, CopyingAMatrixSharesItsStorage)
{
    Matrix a(2, 2);
    // Copies the handle and not the elements. Code that needs independent elements has to call
    // copy().
    Matrix b = a;
    EXPECT_EQ(a.block().refCount(), 2);
    b(0, 1) = 3.0;
    EXPECT_EQ(a(0, 1), 3.0);
}

TEST(MGenMatrix, ResizeGrowKeepsTopLeftAndZeroesTheRest)
{
    Matrix m = fromRows({{1, 2}, {3, 4}}, Matrix::kRowMajor);
    m.resize(3, 3, Matrix::kRowMajor);
    EXPECT_EQ(m.rowStride(), 3);
    EXPECT_EQ(m.colStride(), 1);
    EXPECT_TRUE(sameElements(m, fromRows({{1, 2, 0}, {3, 4, 0}, {0, 0, 0}})));
}

TEST(MGenMatrix, ResizeToTheSameSizeAndLayoutAllocatesNothing)
{
    Matrix m = fromRows({{1, 2}, {3, 4}}, Matrix::kRowMajor);
    m.resize(3, 3, Matrix::kRowMajor);
    // Written where the growth above put a zero, so the value shows whether the second resize
    // touched the elements.
    m(2, 2) = 9.0;
    const double* before = m.block().get();
    m.resize(3, 3, Matrix::kRowMajor);
    EXPECT_EQ(m.block().get(), before);
    EXPECT_EQ(m.block().refCount(), 1);
    EXPECT_EQ(m(2, 2), 9.0);

    Matrix c(2, 4, Matrix::kColumnMajor);
    const double* columnBlock = c.block().get();
    c.resize(2, 4, Matrix::kColumnMajor);
    EXPECT_EQ(c.block().get(), columnBlock);
}

TEST(MGenMatrix, ResizeToSameSizeWithOtherStridesRelaysTheElements)
{
    Matrix m = fromRows({{1, 2, 3}, {4, 5, 6}}, Matrix::kRowMajor);
    const double* before = m.block().get();
    m.resize(2, 3, Matrix::kColumnMajor);
    // The elements have to move although the size stays: the 2 at (0, 1) goes from index 1 to
    // index 2. This cannot be done by changing the strides alone.
    EXPECT_NE(m.block().get(), before);
    EXPECT_EQ(m.rowStride(), 1);
    EXPECT_EQ(m.colStride(), 2);
    EXPECT_TRUE(sameElements(m, fromRows({{1, 2, 3}, {4, 5, 6}})));
}

TEST(MGenMatrix, ResizeWithAnyOtherLayoutValue)
{
    // Same size: counts as already matching, even with column-major strides.
    Matrix m = fromRows({{1, 2}, {3, 4}});
    const double* before = m.block().get();
    m.resize(2, 2, static_cast<Matrix::Layout>(5));
    EXPECT_EQ(m.block().get(), before);
    EXPECT_EQ(m.rowStride(), 1);

    // New size: laid out row by row.
    m.resize(3, 2, static_cast<Matrix::Layout>(5));
    // Two columns make a row stride of 2. The elements 3 and 4 move from indices 1 and 3 of the
    // old column-major block to 2 and 3.
    EXPECT_EQ(m.rowStride(), 2);
    EXPECT_EQ(m.colStride(), 1);
    EXPECT_TRUE(sameElements(m, fromRows({{1, 2}, {3, 4}, {0, 0}})));
}

TEST(MGenMatrix, ResizeShrinksAndToZeroRowsLeavesNoStorage)
{
    Matrix m = fromRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    m.resize(2, 2, Matrix::kColumnMajor);
    EXPECT_TRUE(sameElements(m, fromRows({{1, 2}, {4, 5}})));

    // The size is kept as given, 0x5, although there is nothing to store. Code that uses data()
    // has to expect null here.
    m.resize(0, 5, Matrix::kColumnMajor);
    EXPECT_EQ(m.rows(), 0);
    EXPECT_EQ(m.cols(), 5);
    EXPECT_FALSE(m.block());
    EXPECT_EQ(m.data(), nullptr);

    // Nothing was left to carry over, so the elements that were there before the resize to zero
    // rows do not come back.
    m.resize(2, 1, Matrix::kColumnMajor);
    EXPECT_TRUE(sameElements(m, fromRows({{0}, {0}})));
}

TEST(MGenMatrix, ResizeReleasesTheOldBlockButViewsKeepIt)
{
    Matrix m = fromRows({{1, 2}, {3, 4}});
    // Both ends of a range belong to it: row 1 alone and columns 0 to 1, which is {3, 4}.
    Matrix view = m(MRange(1, 1), MRange(0, 1));
    EXPECT_EQ(m.block().refCount(), 2);
    // Gives `m` a new block and drops its share of the old one. The view becomes the only owner of
    // the old block, and writing to it no longer changes `m`.
    m.resize(3, 3, Matrix::kColumnMajor);
    EXPECT_EQ(view.block().refCount(), 1);
    EXPECT_NE(view.block().get(), m.block().get());
    EXPECT_EQ(view(0, 0), 3.0);
    EXPECT_EQ(view(0, 1), 4.0);
}

TEST(MGenMatrix, ViewWritesThroughToItsSource)
{
    Matrix m(3, 3);
    Matrix view = m(MRange(1, 2), MRange(0, 1));
    EXPECT_EQ(view.rows(), 2);
    EXPECT_EQ(view.cols(), 2);
    EXPECT_EQ(view.block().get(), m.block().get());
    EXPECT_EQ(m.block().refCount(), 2);
    // Writes into the shared block, so only rows 1..2 and columns 0..1 of `m` change.
    view.set(fromRows({{1, 2}, {3, 4}}));
    EXPECT_TRUE(sameElements(m, fromRows({{0, 0, 0}, {1, 2, 0}, {3, 4, 0}})));
}

TEST(MGenMatrix, ViewOutlivesItsSource)
{
    Matrix view;
    {
        Matrix m = fromRows({{1, 2}, {3, 4}});
        view = m(MRange(0, 1), MRange(1, 1));
    }
    // `m` is gone, and its share of the block with it. The view's own share keeps the elements
    // alive.
    EXPECT_EQ(view.block().refCount(), 1);
    EXPECT_EQ(view(0, 0), 2.0);
    EXPECT_EQ(view(1, 0), 4.0);
}

TEST(MGenMatrix, RangeOnePastEmptyGivesAnEmptyView)
{
    Matrix m(3, 3);
    // A range whose last is one below its first is empty and not an error. One that runs further
    // back, such as 2..0, is refused as reversed.
    Matrix empty = m(MRange(1, 0), MRange(0, 2));
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_EQ(empty.cols(), 3);
}

TEST(MGenMatrix, SetBetweenOverlappingViewsMatchesAnIndependentCopy)
{
    const Matrix original = fromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    const MRange all(0, 2);
    struct Case {
        MRange destination, source;
    };
    // Shift right by one column, then left by one column, onto the same storage.
    for (const Case& c : {Case{MRange(1, 3), MRange(0, 2)}, Case{MRange(0, 2), MRange(1, 3)}}) {
        // Moving right, a plain copy from left to right would read columns it had already
        // overwritten: {1, 2, 3, 4} would become {1, 1, 1, 1} instead of {1, 1, 2, 3}. Moving left
        // has the same trouble in the other direction, so one fixed order cannot serve both.
        Matrix shared = original.copy(Matrix::kColumnMajor);
        shared(all, c.destination).set(shared(all, c.source));

        Matrix expected = original.copy(Matrix::kColumnMajor);
        // The reference result reads from a block of its own, so nothing it reads can have been
        // overwritten.
        const Matrix independent = original.copy(Matrix::kRowMajor);
        expected(all, c.destination).set(independent(all, c.source));

        EXPECT_TRUE(sameElements(shared, expected)) << "destination " << c.destination.first;
    }
}

TEST(MGenMatrix, SetFromItselfIsANoOp)
{
    Matrix m = fromRows({{1, 2}, {3, 4}});
    m.set(m);
    EXPECT_TRUE(sameElements(m, fromRows({{1, 2}, {3, 4}})));
}

TEST(MGenMatrix, CopyHasItsOwnStorageInTheRequestedLayout)
{
    const Matrix source = fromRows({{1, 2, 3}, {4, 5, 6}});
    struct Case {
        std::int32_t layout;
        std::int32_t rowStride, colStride;
    };
    for (const Case& c : {Case{0, 1, 2}, Case{1, 3, 1}, Case{9, 3, 1}}) {
        Matrix copy = source.copy(static_cast<Matrix::Layout>(c.layout));
        // This holds for layout 0 as well, where the source already has the strides asked for:
        // copy() does not fall back to sharing.
        EXPECT_NE(copy.block().get(), source.block().get());
        EXPECT_EQ(copy.block().refCount(), 1);
        EXPECT_EQ(copy.rowStride(), c.rowStride) << "layout " << c.layout;
        EXPECT_EQ(copy.colStride(), c.colStride) << "layout " << c.layout;
        EXPECT_TRUE(sameElements(copy, source));
    }
    EXPECT_FALSE(Matrix(0, 4).copy(Matrix::kRowMajor).block());
}

TEST(MGenMatrix, TransposedIsAWritableViewWithExchangedStrides)
{
    Matrix m = fromRows({{1, 2, 3}, {4, 5, 6}});
    Matrix t = m.transposed();
    EXPECT_EQ(t.rows(), 3);
    EXPECT_EQ(t.cols(), 2);
    EXPECT_EQ(t.rowStride(), m.colStride());
    EXPECT_EQ(t.colStride(), m.rowStride());
    EXPECT_TRUE(sameElements(t, fromRows({{1, 4}, {2, 5}, {3, 6}})));
    // Row 2, column 0 of the transpose is row 0, column 2 of `m`, in the same block.
    t(2, 0) = 30;
    EXPECT_EQ(m(0, 2), 30.0);
}

TEST(MGenMatrix, ErrorsCarryTheirExactMessagesAndClasses)
{
    Matrix m(3, 4);
    const Matrix other(2, 4);
    const Matrix wide(3, 5);
    // `badIndex` tells which of the two exception classes is expected; the message alone would not
    // show a mix-up.
    struct Case {
        const char* message;
        bool badIndex;
        std::function<void()> action;
    };
    // `m` is 3x4, so its rows run 0..2 and its columns 0..3. The message names the end of the
    // range that lies outside. Columns 0..-2 are both reversed and out of range, and are reported
    // as out of range; 2..0 lies inside and is reported as reversed. A matrix without rows shows
    // the range 0..-1. A vector's message gives its size and not its last index, so index 3 of 3
    // elements reads "3 out of range 3".
    const std::vector<Case> cases = {
        {"MMatrix row -1 out of range 0..2", true, [&] { m(MRange(-1, 1), MRange(0, 1)); }},
        {"MMatrix row 3 out of range 0..2", true, [&] { m(MRange(0, 3), MRange(0, 1)); }},
        {"MMatrix col 4 out of range 0..3", true, [&] { m(MRange(0, 1), MRange(4, 4)); }},
        {"MMatrix col -2 out of range 0..3", true, [&] { m(MRange(0, 1), MRange(0, -2)); }},
        {"MMatrix row 0 out of range 0..-1", true, [&] { Matrix(0, 5)(MRange(0, 0), MRange(0, 0)); }},
        {"MMatrix row range 2..0 reversed", true, [&] { m(MRange(2, 0), MRange(0, 1)); }},
        {"MMatrix col range 3..1 reversed", true, [&] { m(MRange(0, 1), MRange(3, 1)); }},
        {"MMatrix row 3 out of range 0..2", true, [&] { m(3, 0); }},
        {"MMatrix col -1 out of range 0..3", true, [&] { m(0, -1); }},
        {"MMatrix row mismatch 3 != 2", false, [&] { m.set(other); }},
        {"MMatrix row mismatch 4 != 5", false, [&] { m.transposed().set(wide.transposed()); }},
        {"MMatrix col mismatch 4 != 5", false, [&] { m.set(wide); }},
        {"MMatrix size -1 x 2 is negative", false, [&] { Matrix(-1, 2); }},
        {"MMatrix size 2 x -3 is negative", false, [&] { m.resize(2, -3, Matrix::kColumnMajor); }},
        {"MVector index 3 out of range 3", true, [&] { MGenVector<double>(3)[3]; }},
        {"MVector index -1 out of range 0", true, [&] { MGenVector<double>()[-1]; }},
    };
    for (const Case& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const KWBadIndexException& e) {
            EXPECT_TRUE(c.badIndex) << c.message;
            EXPECT_EQ(e.message(), KWString(c.message));
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_FALSE(c.badIndex) << c.message;
            EXPECT_EQ(e.message(), KWString(c.message));
            // what() puts the class name before the message, while message() gives the text alone.
            EXPECT_STREQ(e.what(), (std::string("KWIllegalArgumentException: ") + c.message).c_str());
        }
    }
}

TEST(MGenMatrix, FailedResizeLeavesTheMatrixUnchanged)
{
    Matrix m = fromRows({{1, 2}, {3, 4}});
    // The size is checked before anything is changed, so the old size and elements survive the
    // exception.
    EXPECT_THROW(m.resize(-1, 2, Matrix::kColumnMajor), KWIllegalArgumentException);
    EXPECT_TRUE(sameElements(m, fromRows({{1, 2}, {3, 4}})));
}

TEST(MMatrixError, FormatsAndThrows)
{
    try {
        // The arguments fill the format as in printf. err() and indexErr() differ in the class
        // they throw.
        MMatrixError::err("value %d of %s", 7, "x");
        ADD_FAILURE();
    } catch (const KWIllegalArgumentException& e) {
        EXPECT_EQ(e.className(), KWString("KWIllegalArgumentException"));
        EXPECT_EQ(e.message(), KWString("value 7 of x"));
    }
    EXPECT_THROW(MMatrixError::indexErr("index %d", 1), KWBadIndexException);
}

TEST(MGenVector, IsZeroFilledWithStrideOneAndShares)
{
    MGenVector<double> v(4);
    EXPECT_EQ(v.size(), 4);
    EXPECT_EQ(v.stride(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i], 0.0);
    // Like a matrix, a vector copied this way shares its block, so the write to `w` shows in `v`.
    MGenVector<double> w = v;
    w[2] = 1.5;
    EXPECT_EQ(v[2], 1.5);
    EXPECT_EQ(v.block().refCount(), 2);
    EXPECT_FALSE(MGenVector<double>(0).block());
}

TEST(MGenMatrixProduct, MultipliesIntoANewColumnMajorMatrix)
{
    const Matrix a = fromRows({{1, 2, 3}, {4, 5, 6}}, Matrix::kRowMajor);
    const Matrix b = fromRows({{7, 8}, {9, 10}, {11, 12}});
    Matrix p = a % b;
    // The product is column-major although the left operand is row-major: 2 rows give the strides
    // 1 and 2.
    EXPECT_EQ(p.rowStride(), 1);
    EXPECT_EQ(p.colStride(), 2);
    EXPECT_NE(p.block().get(), a.block().get());
    EXPECT_EQ(p.block().refCount(), 1);
    // The first element is 1*7 + 2*9 + 3*11 = 58, and the one to its right 1*8 + 2*10 + 3*12 = 64.
    EXPECT_TRUE(sameElements(p, fromRows({{58, 64}, {139, 154}})));
}

TEST(MGenMatrixProduct, ReadsViewsAndTransposesThroughTheirStrides)
{
    // Both operands of the product below are views into this one block, the right one a range of a
    // transpose of a range. The first row of the result is 5*2 + 6*3 = 28 and 5*5 + 6*6 = 61.
    const Matrix m = fromRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, Matrix::kRowMajor);
    // (rows 1..2, cols 1..2) · (rows 0..1, cols 0..2)ᵀ
    Matrix p = m(MRange(1, 2), MRange(1, 2)) % m(MRange(0, 1), MRange(0, 2)).transposed()(MRange(1, 2), MRange(0, 1));
    // left = {{5,6},{8,9}}; right = {{2,5},{3,6}}
    EXPECT_TRUE(sameElements(p, fromRows({{28, 61}, {43, 94}})));

    const Matrix a = fromRows({{1, 2}, {3, 4}});
    // Both operands share one block and are read with exchanged strides. The result is symmetric:
    // 1*1 + 3*3 = 10, 1*2 + 3*4 = 14 on both sides, and 2*2 + 4*4 = 20.
    EXPECT_TRUE(sameElements(a.transposed() % a, fromRows({{10, 14}, {14, 20}})));
}

TEST(MGenMatrixProduct, InnerSizeOfZeroGivesZerosAndShortRightOperandIsRefused)
{
    // Each element is a sum over no terms, which is 0. Neither operand has storage, so the product
    // must not read from them.
    EXPECT_TRUE(sameElements(Matrix(2, 0) % Matrix(0, 3), Matrix(2, 3)));
    try {
        (void)(Matrix(2, 3) % Matrix(2, 2));
        ADD_FAILURE();
    } catch (const KWIllegalArgumentException& e) {
        EXPECT_EQ(e.message(), KWString("MMatrix row mismatch 3 != 2"));
    }
    // A taller right operand contributes only its first rows.
    const Matrix tall = fromRows({{1}, {2}, {100}});
    // The left operand has two columns, so only the first two rows on the right count: 1*1 + 1*2 =
    // 3, and the 100 is not used.
    EXPECT_TRUE(sameElements(fromRows({{1, 1}}) % tall, fromRows({{3}})));
}
