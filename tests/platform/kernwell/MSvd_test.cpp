/*
 * Checks a singular value decomposition in two layers. The MSvd tests fill in U, V and the
 * singular values by hand, so that inverse() and nullspace() can be compared with results known in
 * advance. The MSvdCall tests let _svdCall fill the same object from a matrix and mostly judge it
 * through matrix products, since the signs of singular vectors are not unique. In both layers the
 * tolerance decides which singular values count as zero.
 */
#include <kernwell/KWException.h>
#include <kernwell/MGenMatrix.h>
#include <kernwell/MGenVector.h>
#include <kernwell/MSvd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

using Matrix = MGenMatrix<double>;
using Vector = MGenVector<double>;

// The first row fixes the column count, so the list must hold at least one row and no later row
// may be longer.
Matrix fromRows(std::initializer_list<std::initializer_list<double>> rows)
{
    const auto r = static_cast<std::int32_t>(rows.size());
    const auto c = static_cast<std::int32_t>(rows.begin()->size());
    Matrix m(r, c);
    std::int32_t i = 0;
    for (const auto& row : rows) {
        std::int32_t j = 0;
        for (double v : row)
            m(i, j++) = v;
        ++i;
    }
    return m;
}

// Writes the diagonal only and relies on a newly sized matrix starting out as zeros, as does
// diagonal() below.
Matrix identity(std::int32_t n)
{
    Matrix m(n, n);
    for (std::int32_t i = 0; i < n; ++i)
        m(i, i) = 1.0;
    return m;
}

Vector vectorOf(std::initializer_list<double> values)
{
    Vector v(static_cast<std::int32_t>(values.size()));
    std::int32_t i = 0;
    for (double x : values)
        v[i++] = x;
    return v;
}

// Compares sizes before elements so that no index runs out of range. The test is written as
// !(difference <= tolerance) because a NaN makes the comparison false and is then reported as a
// mismatch; a plain > would let it pass. A tolerance of 0.0 asks for exact equality, and two empty
// matrices of the same size match.
testing::AssertionResult near(const Matrix& actual, const Matrix& expected, double tolerance = 1e-10)
{
    if (actual.rows() != expected.rows() || actual.cols() != expected.cols())
        return testing::AssertionFailure() << "size " << actual.rows() << "x" << actual.cols() << " != "
                                           << expected.rows() << "x" << expected.cols();
    for (std::int32_t i = 0; i < actual.rows(); ++i)
        for (std::int32_t j = 0; j < actual.cols(); ++j)
            if (!(std::abs(actual(i, j) - expected(i, j)) <= tolerance))
                return testing::AssertionFailure() << "(" << i << ", " << j << "): " << actual(i, j)
                                                   << " != " << expected(i, j);
    return testing::AssertionSuccess();
}

Matrix diagonal(const Vector& w)
{
    Matrix d(w.size(), w.size());
    for (std::int32_t i = 0; i < w.size(); ++i)
        d(i, i) = w[i];
    return d;
}

// A decomposition with U = V = identity and the given singular values.
MSvd<double> diagonalSvd(std::initializer_list<double> values)
{
    // Spelled out because several cases sit around this limit: 0.00005 falls below it and 0.0001
    // is exactly on it.
    MSvd<double> svd(0.0001);
    const auto n = static_cast<std::int32_t>(values.size());
    svd.matrixU = identity(n);
    svd.matrixV = identity(n);
    svd.singularValues = vectorOf(values);
    return svd;
}

// Rank 2: the third row is the sum of the first two, the fourth twice the first.
Matrix rankTwoTall()
{
    return fromRows({{1, 2, 3}, {4, 5, 6}, {5, 7, 9}, {2, 4, 6}});
}

} // namespace

TEST(MSvd, StartsEmptyWithTheGivenTolerance)
{
    MSvd<double> svd;
    EXPECT_EQ(svd.tolerance, 0.0001);
    EXPECT_EQ(svd.matrixU.rows(), 0);
    EXPECT_EQ(svd.matrixV.rows(), 0);
    EXPECT_EQ(svd.singularValues.size(), 0);
    EXPECT_EQ(MSvd<double>(0.5).tolerance, 0.5);
}

TEST(MSvd, InverseOfDiagonalDecomposition)
{
    EXPECT_TRUE(near(diagonalSvd({1, 2, 4, 8}).inverse(), diagonal(vectorOf({1, 0.5, 0.25, 0.125}))));
    // The last value lies below the tolerance, so its place in the inverse is 0 and not 1 /
    // 0.00005 = 20000.
    EXPECT_TRUE(near(diagonalSvd({1, 2, 4, 0.00005}).inverse(), diagonal(vectorOf({1, 0.5, 0.25, 0}))));
    // A value equal to the tolerance is inverted; an exact zero never is.
    EXPECT_TRUE(near(diagonalSvd({1, 0.0001}).inverse(), diagonal(vectorOf({1, 10000})), 1e-6));
    // With the tolerance at 0 the zero singular value is no longer below it, so it has to be
    // skipped for being zero; 1 / 0 would put an infinity into the product.
    MSvd<double> noTolerance = diagonalSvd({2, 0});
    noTolerance.tolerance = 0.0;
    EXPECT_TRUE(near(noTolerance.inverse(), diagonal(vectorOf({0.5, 0}))));
}

TEST(MSvd, InverseIsColumnMajorWithStorageOfItsOwn)
{
    MSvd<double> svd = diagonalSvd({1, 2});
    const Matrix inverse = svd.inverse();
    // One element to the next row and two, the row count, to the next column: column-major order.
    // The inverse must not share a block with U or V, unlike a non-empty nullspace(), which does
    // share V's.
    EXPECT_EQ(inverse.rowStride(), 1);
    EXPECT_EQ(inverse.colStride(), 2);
    EXPECT_NE(inverse.block().get(), svd.matrixV.block().get());
    EXPECT_NE(inverse.block().get(), svd.matrixU.block().get());
}

TEST(MSvd, InverseWithTooFewSingularValuesIsReported)
{
    MSvd<double> svd = diagonalSvd({1, 2, 4});
    // V has three columns but only two values are left, so the first one missing is index 2. The
    // shortage has to surface as an exception and not as a shorter sum.
    svd.singularValues = vectorOf({1, 2});
    try {
        svd.inverse();
        ADD_FAILURE();
    } catch (const KWBadIndexException& e) {
        EXPECT_EQ(e.message(), KWString("MVector index 2 out of range 2"));
    }
}

TEST(MSvd, NullspaceTakesTheTrailingColumnsOfV)
{
    struct Case {
        std::initializer_list<double> values;
        std::int32_t columns;
    };
    // The column count covers the trailing values within the tolerance: {3, 0.0001, 0} gives 2, as
    // a value equal to the tolerance counts as null here although inverse() still inverts it. If
    // even the first value is within the tolerance, as in {0.00005, 0, 0}, the result has no
    // columns.
    for (const Case& c : {Case{{3, 2, 0}, 1}, Case{{3, 0.0001, 0}, 2}, Case{{3, 0, 0}, 2}, Case{{3, 2, 1}, 0},
                          Case{{0, 0, 0}, 0}, Case{{0.00005, 0, 0}, 0}, Case{{0}, 0}, Case{{5}, 0}}) {
        MSvd<double> svd = diagonalSvd(c.values);
        // Distinct entries so that the columns returned can be told apart.
        const std::int32_t n = svd.matrixV.rows();
        // The last digit of an entry is its column and the tens are its row, so for {3, 2, 0} the
        // expected column reads 2, 12, 22. V is no longer orthogonal after this, which does not
        // matter for picking columns.
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = 0; j < n; ++j)
                svd.matrixV(i, j) = 10.0 * i + j;
        const Matrix null = svd.nullspace();
        SCOPED_TRACE(testing::Message() << "W[0]=" << *c.values.begin() << " n=" << n);
        EXPECT_EQ(null.rows(), n);
        ASSERT_EQ(null.cols(), c.columns);
        if (c.columns > 0) {
            // A non-empty result is a window onto V: same block, same strides, and the last
            // columns of the full row range.
            EXPECT_EQ(null.block().get(), svd.matrixV.block().get());
            EXPECT_EQ(null.rowStride(), svd.matrixV.rowStride());
            EXPECT_EQ(null.colStride(), svd.matrixV.colStride());
            EXPECT_TRUE(near(null, svd.matrixV(MRange(0, n - 1), MRange(n - c.columns, n - 1)), 0.0));
        } else {
            // Without columns there is no block at all, but the row count stays n, so callers can
            // still rely on the shape.
            EXPECT_FALSE(null.block());
            EXPECT_EQ(null.rowStride(), 1);
            EXPECT_EQ(null.colStride(), n);
        }
    }
}

TEST(MSvd, NullspaceOfNoValuesIsEmpty)
{
    MSvd<double> svd;
    // There is no first singular value to look at here, so the call must cope with an empty
    // vector.
    const Matrix null = svd.nullspace();
    EXPECT_EQ(null.rows(), 0);
    EXPECT_EQ(null.cols(), 0);
}

TEST(MSvd, NullspaceColumnsAreCheckedAgainstV)
{
    MSvd<double> svd = diagonalSvd({3, 2, 0});
    svd.matrixV = identity(2);
    // Three singular values ask for column 2 while V now has only columns 0 and 1. The range check
    // on V has to catch this.
    svd.matrixV.resize(3, 2, Matrix::kColumnMajor);
    try {
        svd.nullspace();
        ADD_FAILURE();
    } catch (const KWBadIndexException& e) {
        EXPECT_EQ(e.message(), KWString("MMatrix col 2 out of range 0..1"));
    }
}

TEST(MSvdCall, DecomposesTallAndWideMatrices)
{
    const Matrix cases[] = {
        fromRows({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}, {1, 1, 1}}),
        fromRows({{1, 2, 0, -3}, {0.5, -4, 2, 1}}),
        fromRows({{3, 1}, {1, 3}}),
        rankTwoTall(),
    };
    for (const Matrix& a : cases) {
        SCOPED_TRACE(testing::Message() << a.rows() << "x" << a.cols());
        MSvd<double> svd;
        _svdCall(svd, a);
        const std::int32_t m = a.rows(), n = a.cols();
        ASSERT_EQ(svd.matrixU.rows(), m);
        // U has the shape of the input even when that is wide: for the 2x4 case U is 2x4, V is 4x4
        // and there are four singular values, of which at least two are zero up to rounding.
        ASSERT_EQ(svd.matrixU.cols(), n);
        ASSERT_EQ(svd.matrixV.rows(), n);
        ASSERT_EQ(svd.matrixV.cols(), n);
        ASSERT_EQ(svd.singularValues.size(), n);
        // The descending order matters beyond tidiness: nullspace() takes trailing columns of V,
        // which is right only if the smallest values come last.
        for (std::int32_t i = 0; i < n; ++i) {
            EXPECT_GE(svd.singularValues[i], 0.0);
            if (i > 0) {
                EXPECT_LE(svd.singularValues[i], svd.singularValues[i - 1]);
            }
        }
        EXPECT_TRUE(near(svd.matrixU % diagonal(svd.singularValues) % svd.matrixV.transposed(), a, 1e-12));
        // Only V is tested for orthonormal columns. U cannot pass in general, since the four
        // columns of a 2x4 matrix cannot all be orthogonal unit vectors.
        EXPECT_TRUE(near(svd.matrixV.transposed() % svd.matrixV, identity(n), 1e-12));
    }
}

TEST(MSvdCall, EmptyMatrices)
{
    MSvd<double> svd;
    // No rows still means three columns, so V is the full 3x3 identity and there are three
    // singular values.
    _svdCall(svd, Matrix(0, 3));
    EXPECT_EQ(svd.matrixU.rows(), 0);
    EXPECT_EQ(svd.matrixU.cols(), 3);
    EXPECT_TRUE(near(svd.matrixV, identity(3), 0.0));
    EXPECT_EQ(svd.singularValues.size(), 3);
    EXPECT_EQ(svd.nullspace().cols(), 0);

    // Reuses the object on purpose: the sizes of the previous result must be replaced. The inverse
    // has the transposed shape, so 4x0 gives 0x4.
    _svdCall(svd, Matrix(4, 0));
    EXPECT_EQ(svd.matrixU.rows(), 4);
    EXPECT_EQ(svd.matrixU.cols(), 0);
    EXPECT_EQ(svd.singularValues.size(), 0);
    EXPECT_EQ(svd.inverse().rows(), 0);
    EXPECT_EQ(svd.inverse().cols(), 4);
}

// Tests the four Penrose conditions, which exactly one matrix satisfies for a given a, so no
// expected inverse has to be written down.
TEST(MSvdCall, PseudoInverseOfRankDeficientMatrices)
{
    for (const Matrix& a : {rankTwoTall(), rankTwoTall().transposed().copy(Matrix::kColumnMajor)}) {
        SCOPED_TRACE(testing::Message() << a.rows() << "x" << a.cols());
        // In floating point the third singular value of a rank 2 matrix may come out as tiny noise
        // instead of 0. The tolerance drops it; its reciprocal would swamp the result.
        MSvd<double> svd(0.0001);
        _svdCall(svd, a);
        const Matrix pinv = svd.inverse();
        ASSERT_EQ(pinv.rows(), a.cols());
        ASSERT_EQ(pinv.cols(), a.rows());
        EXPECT_TRUE(near(a % pinv % a, a, 1e-9));
        EXPECT_TRUE(near(pinv % a % pinv, pinv, 1e-9));
        // Both projections are symmetric.
        const Matrix left = a % pinv;
        EXPECT_TRUE(near(left, left.transposed(), 1e-9));
        const Matrix right = pinv % a;
        EXPECT_TRUE(near(right, right.transposed(), 1e-9));
    }
}

TEST(MSvdCall, PseudoInverseOfInvertibleMatrixIsTheInverse)
{
    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is {{6, -7}, {-2, 4}} / 10.
    const Matrix a = fromRows({{4, 7}, {2, 6}});
    MSvd<double> svd;
    _svdCall(svd, a);
    EXPECT_TRUE(near(svd.inverse(), fromRows({{0.6, -0.7}, {-0.2, 0.4}}), 1e-12));
}

TEST(MSvdCall, NullspaceOfRankDeficientMatrices)
{
    struct Case {
        Matrix a;
        std::int32_t dimension;
    };
    // The dimension is the column count minus the rank: 3 - 2, 4 - 2, 3 - 1 and 2 - 2.
    const Case cases[] = {
        {rankTwoTall(), 1},
        {fromRows({{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}}), 2},  // wide, rank 2
        {fromRows({{1, 1, 1}}), 2},                                 // one row
        {fromRows({{1, 0}, {0, 1}, {1, 1}}), 0},                    // full column rank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.rows() << "x" << c.a.cols());
        MSvd<double> svd;
        _svdCall(svd, c.a);
        const Matrix null = svd.nullspace();
        ASSERT_EQ(null.rows(), c.a.cols());
        ASSERT_EQ(null.cols(), c.dimension);
        // A result without columns leaves nothing to multiply or compare.
        if (c.dimension == 0)
            continue;
        // The right-hand matrix is never filled, so it stands for zero: a must map each returned
        // column to nothing. The next check makes sure the columns are orthonormal, since zero
        // columns would pass this one too.
        EXPECT_TRUE(near(c.a % null, Matrix(c.a.rows(), c.dimension), 1e-12));
        EXPECT_TRUE(near(null.transposed() % null, identity(c.dimension), 1e-12));
    }
}
