#include <kernwell/MSvd.h>

#include <Eigen/Core>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>

template <class T>
MSvd<T>::MSvd(T tol) : tolerance(tol)
{
}

template <class T>
MGenMatrix<T> MSvd<T>::inverse() const
{
    const std::int32_t n = matrixV.cols();
    MGenMatrix<T> scaled(n, n, MGenMatrix<T>::kColumnMajor);
    for (std::int32_t c = 0; c < n; ++c) {
        const T w = singularValues[c];
        // A zero value is never inverted, whatever the tolerance: 1/0 would
        // fill the result with infinities instead of dropping the direction.
        if (tolerance > std::abs(w) || w == T(0))
            continue;
        const MRange column(c, c);
        const MRange allRows(0, n - 1);
        MGenMatrix<T> target = scaled(allRows, column);
        const MGenMatrix<T> source = matrixV(allRows, column);
        for (std::int32_t r = 0; r < n; ++r)
            target(r, 0) = source(r, 0) / w;
    }
    return scaled % matrixU.transposed();
}

template <class T>
MGenMatrix<T> MSvd<T>::nullspace() const
{
    const std::int32_t n = singularValues.size();
    std::int32_t k = 0;
    std::int32_t i = n - 1;
    // Index 0 ends the walk without being counted: a matrix whose values are
    // all at or below the tolerance reports no null space.
    while (i > 0 && !(std::abs(singularValues[i]) > tolerance)) {
        ++k;
        --i;
    }
    if (n > 0 && k >= 1 && std::abs(singularValues[i]) > tolerance)
        return matrixV(MRange(0, matrixV.rows() - 1), MRange(n - k, n - 1));
    return MGenMatrix<T>(n, 0, MGenMatrix<T>::kColumnMajor);
}

template class MSvd<double>;

void _svdCall(MSvd<double>& svd, const MGenMatrix<double>& a)
{
    const std::int32_t m = a.rows();
    const std::int32_t n = a.cols();

    MGenMatrix<double> u(m, n, MGenMatrix<double>::kColumnMajor);
    MGenMatrix<double> v(n, n, MGenMatrix<double>::kColumnMajor);
    MGenVector<double> w(n);

    if (m == 0 || n == 0) {
        // No rows: every value is 0 and any orthonormal V will do.
        for (std::int32_t i = 0; i < n; ++i)
            v(i, i) = 1.0;
    } else {
        Eigen::MatrixXd matrix(m, n);
        for (std::int32_t j = 0; j < n; ++j)
            for (std::int32_t i = 0; i < m; ++i)
                matrix(i, j) = a(i, j);

        // Thin U has min(m, n) columns; a full V keeps n x n also when m < n,
        // and its extra columns (with zero values) span the null space.
        const Eigen::JacobiSVD<Eigen::MatrixXd> decomposition(matrix, Eigen::ComputeThinU | Eigen::ComputeFullV);
        const Eigen::MatrixXd& eu = decomposition.matrixU();
        const Eigen::MatrixXd& ev = decomposition.matrixV();
        const Eigen::VectorXd& ew = decomposition.singularValues();
        const std::int32_t rank = static_cast<std::int32_t>(std::min(m, n));
        for (std::int32_t j = 0; j < rank; ++j) {
            w[j] = ew(j);
            for (std::int32_t i = 0; i < m; ++i)
                u(i, j) = eu(i, j);
        }
        for (std::int32_t j = 0; j < n; ++j)
            for (std::int32_t i = 0; i < n; ++i)
                v(i, j) = ev(i, j);
    }

    svd.matrixU = std::move(u);
    svd.matrixV = std::move(v);
    svd.singularValues = std::move(w);
}
