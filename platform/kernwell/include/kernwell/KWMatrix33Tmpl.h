#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

/// A 3x3 matrix of T, stored row by row: element (r, c) is element 3·r + c.
/// A new matrix is the identity. A plain value; instantiated for double and
/// float.
template <class T>
class KWMatrix33Tmpl {
public:
    /// The identity.
    KWMatrix33Tmpl();
    /// The matrix with the given elements, row by row.
    KWMatrix33Tmpl(T m00, T m01, T m02, T m10, T m11, T m12, T m20, T m21, T m22);

    /// Element (r, c); r and c in 0..2 (not checked).
    T& operator()(int r, int c) { return _m[3 * r + c]; }
    const T& operator()(int r, int c) const { return _m[3 * r + c]; }
    T* data() { return _m; }
    const T* data() const { return _m; }

    void setIdentity();
    /// Transposes in place.
    void transpose();
    /// The determinant, by cofactor expansion along the first row.
    T determinant() const;
    /// this ← m⁻¹: the cofactors of m over its determinant. Returns false and
    /// leaves this unchanged when the determinant is exactly 0 or
    /// tolerance > |det|. m may be this matrix.
    bool invert(const KWMatrix33Tmpl& m, T tolerance);

    /// n transformed by the inverse transpose of this matrix, as normals must
    /// be; by the matrix itself when it is singular (determinant exactly 0).
    /// The result is not renormalised. Instantiated for vectors of double and
    /// of float.
    template <class V>
    KWVector3<V> transformNormal(const KWVector3<V>& n) const;

private:
    T _m[9];
};

extern template class KW_EXPORT KWMatrix33Tmpl<double>;
extern template class KW_EXPORT KWMatrix33Tmpl<float>;
