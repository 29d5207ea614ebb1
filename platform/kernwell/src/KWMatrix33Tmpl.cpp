/*
 * Implements a row-major 3 x 3 matrix for float and double, with inversion and the transformation
 * of surface normals. Both of these get the inverse from adjugateOver, which divides by a
 * determinant its caller has already found to be nonzero.
 */
#include <kernwell/KWMatrix33Tmpl.h>

#include <kernwell/KWVector3.h>

#include <cmath>
#include <type_traits>
#include <utility>

namespace {

/// b = adj(a) / det for the row-major 3 x 3 a: element (i, j) of b is
/// cofactor (j, i) of a over det.
template <class T>
void adjugateOver(const T* a, T det, T* b)
{
    b[0] = (a[4] * a[8] - a[5] * a[7]) / det;
    b[1] = -(a[1] * a[8] - a[2] * a[7]) / det;
    b[2] = (a[1] * a[5] - a[2] * a[4]) / det;
    b[3] = -(a[3] * a[8] - a[5] * a[6]) / det;
    b[4] = (a[0] * a[8] - a[2] * a[6]) / det;
    b[5] = -(a[0] * a[5] - a[2] * a[3]) / det;
    b[6] = (a[3] * a[7] - a[4] * a[6]) / det;
    b[7] = -(a[0] * a[7] - a[1] * a[6]) / det;
    b[8] = (a[0] * a[4] - a[1] * a[3]) / det;
}

} // namespace

template <class T>
KWMatrix33Tmpl<T>::KWMatrix33Tmpl()
{
    setIdentity();
}

template <class T>
KWMatrix33Tmpl<T>::KWMatrix33Tmpl(T m00, T m01, T m02, T m10, T m11, T m12, T m20, T m21, T m22)
    : _m{m00, m01, m02, m10, m11, m12, m20, m21, m22}
{
}

template <class T>
void KWMatrix33Tmpl<T>::setIdentity()
{
    // Indices 0, 4 and 8 are the diagonal.
    for (int i = 0; i < 9; ++i)
        _m[i] = (i % 4 == 0) ? T(1) : T(0);
}

template <class T>
void KWMatrix33Tmpl<T>::transpose()
{
    std::swap(_m[1], _m[3]);
    std::swap(_m[2], _m[6]);
    std::swap(_m[5], _m[7]);
}

template <class T>
T KWMatrix33Tmpl<T>::determinant() const
{
    const T* a = _m;
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
           a[2] * (a[3] * a[7] - a[4] * a[6]);
}

template <class T>
bool KWMatrix33Tmpl<T>::invert(const KWMatrix33Tmpl& m, T tolerance)
{
    const T* a = m._m;
    const T det = m.determinant();
    // A determinant equal to the tolerance still passes, and 0 is refused even with tolerance 0.
    // On failure this keeps its old value.
    if (det == 0 || tolerance > std::abs(det))
        return false;
    T b[9];
    adjugateOver(a, det, b);
    // m is fully read; writing this is safe even when m is this.
    for (int i = 0; i < 9; ++i)
        _m[i] = b[i];
    return true;
}

// Normals go through the inverse transpose, which keeps them perpendicular to transformed surface
// directions. With diag(2, 1, 1) the normal (1, 1, 0) becomes (0.5, 1, 0). The result is not
// normalized.
template <class T>
template <class V>
KWVector3<V> KWMatrix33Tmpl<T>::transformNormal(const KWVector3<V>& n) const
{
    const T* a = _m;
    const T det = determinant();
    T b[9];
    if (det != 0) {
        adjugateOver(a, det, b);
    } else {
        // A singular matrix has no inverse, so its own transpose is applied instead.
        for (int i = 0; i < 9; ++i)
            b[i] = a[i];
    }
    // Bᵀ·n: component j is Σ_i n_i·B(i, j).
    using C = std::common_type_t<T, V>;
    KWVector3<V> r;
    // Computed in the wider of the two types and narrowed once at the end.
    for (int j = 0; j < 3; ++j)
        r[j] = V(C(n.x) * C(b[j]) + C(n.y) * C(b[3 + j]) + C(n.z) * C(b[6 + j]));
    return r;
}

template class KWMatrix33Tmpl<double>;
template class KWMatrix33Tmpl<float>;

// Instantiating the class does not instantiate its member templates, so each pairing of matrix and
// vector type is listed.
template KW_EXPORT KWVector3<double> KWMatrix33Tmpl<double>::transformNormal<double>(const KWVector3<double>&) const;
template KW_EXPORT KWVector3<float> KWMatrix33Tmpl<double>::transformNormal<float>(const KWVector3<float>&) const;
template KW_EXPORT KWVector3<double> KWMatrix33Tmpl<float>::transformNormal<double>(const KWVector3<double>&) const;
template KW_EXPORT KWVector3<float> KWMatrix33Tmpl<float>::transformNormal<float>(const KWVector3<float>&) const;
