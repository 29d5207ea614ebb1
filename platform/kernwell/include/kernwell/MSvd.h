#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/MGenMatrix.h>
#include <kernwell/MGenVector.h>

template <class T>
class MSvd;

/// Fills matrixU (m x n), singularValues (n values, largest first, never
/// negative) and matrixV (n x n) of `svd` with the singular value
/// decomposition A = U·diag(W)·Vᵀ of the m x n matrix A. When m < n the
/// values past the m-th are 0, with zero columns of U and a completed
/// orthonormal V, so the trailing columns of V span the null space.
/// Replaces the previous contents of those members; A is left untouched.
KW_EXPORT void _svdCall(MSvd<double>& svd, const MGenMatrix<double>& matrix);

/// A singular value decomposition A = U·diag(W)·Vᵀ of an m x n matrix, and the
/// pseudo-inverse and null space derived from it.
///
/// Construct it with a tolerance (0.0001 throughout the system), fill it with
/// _svdCall, then ask inverse() or nullspace(). The members may also be set
/// directly; both queries rely on U being m x n, V n x n and W holding n
/// values.
///
/// Threading: as for MGenMatrix, one thread at a time.
///
/// Instantiated for double only.
template <class T>
class KW_EXPORT MSvd {
public:
    static constexpr double kDefaultTolerance = 0.0001;

    explicit MSvd(T tolerance = static_cast<T>(kDefaultTolerance));

    /// The n x m pseudo-inverse V·diag(W⁺)·Uᵀ as a new column-major matrix:
    /// W⁺ holds 1/w for each singular value with |w| >= tolerance (a value
    /// equal to the tolerance is inverted) and 0 for the others and for an
    /// exact 0. Throws KWBadIndexException "MVector index %d out of range %d"
    /// when W holds fewer values than V has columns.
    MGenMatrix<T> inverse() const;

    /// The columns of V that span the null space, as a view sharing V's
    /// storage: the last k columns, k being the number of trailing singular
    /// values at or below the tolerance, provided a value above the tolerance
    /// precedes them. Otherwise (no such trailing value, or all values at or
    /// below the tolerance) an empty matrix without storage: n rows, 0
    /// columns, strides (1, n).
    MGenMatrix<T> nullspace() const;

private:
    // Reserved for the decomposition routine, which currently needs no scratch.
    MGenVector<T> _work;

public:
    MGenMatrix<T> matrixU;
    MGenMatrix<T> matrixV;
    MGenVector<T> singularValues;

private:
    MGenVector<T> _work1;
    MGenVector<T> _work2;
    MGenMatrix<T> _workMatrix;
    MGenVector<T> _work3;

public:
    T tolerance;
};

extern template class KW_EXPORT MSvd<double>;
