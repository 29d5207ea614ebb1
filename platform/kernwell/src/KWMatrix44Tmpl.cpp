/*
 * Implements a row-major 4 x 4 matrix that acts on column vectors, for float and double. Methods
 * named left multiply on the left and so act after the existing transform; those named right act
 * before it. setTransformation chains the right-hand steps into a full transform, and the
 * getTransformation pair takes one apart through getPartialTransformation, which peels off scale
 * and shear before angles or a quaternion are read from the rest. Inverses share cofactor formulas
 * and report failure through their result, while the 2D helpers look at rows and columns 0, 1 and
 * 3.
 */
#include <kernwell/KWMatrix44Tmpl.h>

#include <kernwell/KWException.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <algorithm>
#include <ostream>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

namespace {

constexpr double kPi = std::numbers::pi;

// Lengths are compared against the single-precision 1e-7 before a division;
// the value is the float constant widened, so double and float agree.
constexpr double kLengthTolerance = 1.0000000116860974e-7;

// Shear angles within 0.3 degrees of π/2 are held at 89.7 degrees so that the
// tangent stays finite.
constexpr double kShearClampLow = 1.5655603390389135;
// The window spans 89.7 to 90.3 degrees.
constexpr double kShearClampHigh = 1.5760323145508794;

// The cosine and sine of a rotation angle. Angles at the quarter turns that
// user interfaces produce (±π/2, ±π, ±3π/2) get exact values, so that a
// quarter turn of the identity holds exact zeros and ones rather than 6e-17.
// The tests run in this order; their windows do not overlap.
void exactCosSin(double angle, double& c, double& s)
{
    auto near = [angle](double v) { return std::abs(angle - v) < 1e-7; };
    if (near(-kPi / 2) || near(1.5 * kPi)) {
        c = 0;
        s = -1;
    } else if (near(kPi / 2) || near(-1.5 * kPi)) {
        c = 0;
        s = 1;
    } else if (near(-kPi) || near(kPi)) {
        c = -1;
        s = 0;
    } else {
        c = std::cos(angle);
        s = std::sin(angle);
    }
}

// The pair (i, j) of coordinates a rotation about `axis` mixes, chosen so
// that the rotation matrix holds (i,i) = (j,j) = c, (i,j) = −s, (j,i) = s.
bool axisPair(int axis, int& i, int& j)
{
    switch (axis) {
    case 0: i = 1; j = 2; return true;
    case 1: i = 2; j = 0; return true;
    case 2: i = 0; j = 1; return true;
    default: return false;
    }
}

// The single-axis factors of each rotation order, left to right in the
// composite product (order 0, XYZ, is Rz·Ry·Rx).
constexpr int kRotationFactors[6][3] = {
    {2, 1, 0}, // XYZ: Rz·Ry·Rx
    {1, 2, 0}, // XZY: Ry·Rz·Rx
    {2, 0, 1}, // YXZ: Rz·Rx·Ry
    {0, 2, 1}, // YZX: Rx·Rz·Ry
    {1, 0, 2}, // ZXY: Ry·Rx·Rz
    {0, 1, 2}, // ZYX: Rx·Ry·Rz
};

// Turns a shear angle in radians into its tangent. The tangent repeats every π, so folding into
// [0, π] keeps the result: -45 degrees becomes 135, with tangent -1 either way. Infinite and NaN
// angles give NaN.
double shearFactor(double angle)
{
    if (angle == 0)
        return 0;
    if (!std::isfinite(angle))
        return std::numeric_limits<double>::quiet_NaN();
    // The folding loops below take one step per half turn; bring absurdly
    // large angles near the range first so they cannot run for long (or for
    // ever, once adding π no longer changes the value).
    if (std::abs(angle) > 1024 * kPi)
        angle = std::fmod(angle, kPi);
    // After the fmod above, a large angle needs at most one of these steps.
    while (angle < 0)
        angle += kPi;
    while (angle > kPi)
        angle -= kPi;
    // Both halves of the window go to its lower end, so an angle just past 90 degrees also gives
    // about +191 instead of a large negative tangent.
    if (angle > kShearClampLow && angle < kShearClampHigh)
        angle = kShearClampLow;
    return std::tan(angle);
}

// Adjugate (transposed cofactor matrix) of a 4x4 matrix, from the 2x2 minors
// of its top two and bottom two rows, and the determinant by cofactor
// expansion along the first row.
template <class T>
T adjugate4(const T* a, T* adj)
{
    // s0 to s5 are the minors of rows 0 and 1, and c0 to c5 those of rows 2 and 3, for the column
    // pairs 01, 02, 03, 12, 13, 23. Every cofactor below is built from them.
    const T s0 = a[0] * a[5] - a[1] * a[4];
    const T s1 = a[0] * a[6] - a[2] * a[4];
    const T s2 = a[0] * a[7] - a[3] * a[4];
    const T s3 = a[1] * a[6] - a[2] * a[5];
    const T s4 = a[1] * a[7] - a[3] * a[5];
    const T s5 = a[2] * a[7] - a[3] * a[6];

    const T c0 = a[8] * a[13] - a[9] * a[12];
    const T c1 = a[8] * a[14] - a[10] * a[12];
    const T c2 = a[8] * a[15] - a[11] * a[12];
    const T c3 = a[9] * a[14] - a[10] * a[13];
    const T c4 = a[9] * a[15] - a[11] * a[13];
    const T c5 = a[10] * a[15] - a[11] * a[14];

    // adj is left undivided so that callers can test the determinant first. It must not overlap a,
    // which is read until the last element.
    adj[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
    adj[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
    adj[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
    adj[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;

    adj[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
    adj[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
    adj[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
    adj[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;

    adj[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
    adj[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
    adj[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
    adj[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;

    adj[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
    adj[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
    adj[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
    adj[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;

    // Cofactor (0, c) is adjugate element (c, 0).
    return a[0] * adj[0] + a[1] * adj[4] + a[2] * adj[8] + a[3] * adj[12];
}

template <class T>
T determinant4(const T* a)
{
    T adj[16];
    return adjugate4(a, adj);
}

// Column operations used by the right-hand elementary transforms and row
// operations used by the left-hand ones. Every row or column of the 4x4
// takes part, the projective row included.
template <class T>
void mixColumns(T* m, int i, int j, T c, T s)
{
    for (int r = 0; r < 4; ++r) {
        // Both old values are kept, because the second assignment still needs the column the first
        // one overwrites.
        const T a = m[4 * r + i];
        const T b = m[4 * r + j];
        m[4 * r + i] = c * a + s * b;
        m[4 * r + j] = c * b - s * a;
    }
}

template <class T>
void mixRows(T* m, int i, int j, T c, T s)
{
    for (int k = 0; k < 4; ++k) {
        // Compared with mixColumns the sign of s sits on the other term: this forms R·m, that one
        // m·R, with the same R.
        const T a = m[4 * i + k];
        const T b = m[4 * j + k];
        m[4 * i + k] = c * a - s * b;
        m[4 * j + k] = s * a + c * b;
    }
}

template <class T>
void applyPixelAspect(T* m, T a)
{
    // Conjugation of the upper-left 3x3 with diag(1/a, 1, 1); the translation
    // column stays as it is.
    m[4] *= a;
    // The divisions below need a to be nonzero.
    m[8] *= a;
    m[1] /= a;
    m[2] /= a;
}

} // namespace

// values must point at 16 elements in row-major order.
template <class T>
KWMatrix44Tmpl<T>::KWMatrix44Tmpl(const T* values)
{
    std::copy(values, values + 16, _m);
}

template <class T>
void KWMatrix44Tmpl<T>::transpose()
{
    // Visits the elements above the diagonal; swapping over the full square would undo every
    // exchange.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(_m[4 * r + c], _m[4 * c + r]);
}

template <class T>
T KWMatrix44Tmpl<T>::determinant() const
{
    return determinant4(_m);
}

// ---------------------------------------------------------------------------
// Products and equality

template <class T>
bool KWMatrix44Tmpl<T>::operator==(const KWMatrix44Tmpl& b) const
{
    // The tolerance is absolute, whatever the size of the elements. Two equal infinities also
    // compare as different, since their difference is NaN.
    for (int i = 0; i < 16; ++i) {
        // Written so that a NaN on either side fails the test.
        if (!(std::abs(_m[i] - b._m[i]) < T(1e-7)))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Inverses

template <class T>
bool KWMatrix44Tmpl<T>::invert(const KWMatrix44Tmpl& m, T tolerance)
{
    // adj is a separate array, so a refused inversion leaves this as it was.
    T adj[16];
    const T det = adjugate4(m._m, adj);
    if (det == 0 || tolerance > std::abs(det))
        return false;
    // m is fully read; writing this is safe even when m is this.
    for (int i = 0; i < 16; ++i)
        _m[i] = adj[i] / det;
    return true;
}

// Inverts the mapping of the plane z = 0 as a 3 x 3 matrix made of rows and columns 0, 1 and 3.
// The result ignores z on input and gives z = 0 on output. If the determinant is 0 or below the
// tolerance in magnitude, this is not changed.
template <class T>
bool KWMatrix44Tmpl<T>::planarInverseZ(const KWMatrix44Tmpl& m, T tolerance)
{
    // N maps a point (x, y) of the plane z = 0 to (x', y', w).
    const T n00 = m._m[0], n01 = m._m[1], n02 = m._m[3];
    // All nine elements are copied to locals, so m may be this.
    const T n10 = m._m[4], n11 = m._m[5], n12 = m._m[7];
    const T n20 = m._m[12], n21 = m._m[13], n22 = m._m[15];

    const T c00 = n11 * n22 - n12 * n21;
    const T c01 = -(n10 * n22 - n12 * n20);
    const T c02 = n10 * n21 - n11 * n20;
    const T det = n00 * c00 + n01 * c01 + n02 * c02;
    if (det == 0 || tolerance > std::abs(det))
        return false;

    const T c10 = -(n01 * n22 - n02 * n21);
    const T c11 = n00 * n22 - n02 * n20;
    const T c12 = -(n00 * n21 - n01 * n20);
    const T c20 = n01 * n12 - n02 * n11;
    const T c21 = -(n00 * n12 - n02 * n10);
    const T c22 = n00 * n11 - n01 * n10;

    // Element (i, j) of N⁻¹ is cofactor (j, i) over the determinant; it goes
    // to row and column 0, 1, 3 of this.
    _m[0] = c00 / det;
    _m[1] = c10 / det;
    _m[3] = c20 / det;
    _m[4] = c01 / det;
    _m[5] = c11 / det;
    _m[7] = c21 / det;
    _m[12] = c02 / det;
    _m[13] = c12 / det;
    _m[15] = c22 / det;

    // Row and column 2 are cleared, which makes the 4 x 4 result singular although the planar part
    // is a true inverse.
    _m[2] = _m[6] = _m[14] = 0;
    _m[8] = _m[9] = _m[10] = _m[11] = 0;
    return true;
}

// Inverts the upper-left 3 x 3 part and sets the rest to identity, so the translation and
// projective row of m do not enter the result.
template <class T>
bool KWMatrix44Tmpl<T>::planarInverseW(const KWMatrix44Tmpl& m, T tolerance)
{
    const T* a = m._m;
    const T c00 = a[5] * a[10] - a[6] * a[9];
    const T c01 = -(a[4] * a[10] - a[6] * a[8]);
    const T c02 = a[4] * a[9] - a[5] * a[8];
    const T det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (det == 0 || tolerance > std::abs(det))
        return false;
    const T c10 = -(a[1] * a[10] - a[2] * a[9]);
    const T c11 = a[0] * a[10] - a[2] * a[8];
    const T c12 = -(a[0] * a[9] - a[1] * a[8]);
    const T c20 = a[1] * a[6] - a[2] * a[5];
    const T c21 = -(a[0] * a[6] - a[2] * a[4]);
    const T c22 = a[0] * a[5] - a[1] * a[4];
    // Complete before _m is written, so m may be this. The cofactors sit transposed, as an inverse
    // requires.
    const T r[16] = {c00 / det, c10 / det, c20 / det, 0,
                     c01 / det, c11 / det, c21 / det, 0,
                     c02 / det, c12 / det, c22 / det, 0,
                     0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        _m[i] = r[i];
    return true;
}

// Builds the projection onto a plane along the direction v: p goes to p - v·(n·p + d)/(n·v). For
// the plane z = 0 and v = (1, 0, 1), the point (5, 0, 2) lands at (3, 0, 0).
template <class T>
bool KWMatrix44Tmpl<T>::flatten(const KWVector4<T>& plane, const KWVector3<T>& v)
{
    KWVector3<T> n(plane.x, plane.y, plane.z);
    const T len2 = n.length2();
    // Refuses a plane without a usable normal, NaN included, before anything is written.
    if (!(len2 >= static_cast<T>(1e-24)))
        return false;
    const T len = std::sqrt(len2);
    n /= len;
    // The offset is divided by the same length as the normal, so the plane itself stays the same.
    const T d = plane.w / len;
    const T l = n.dot(v);
    for (int r = 0; r < 3; ++r) {
        // The formula is multiplied through by l = n·v, which goes into element 15; the division
        // by w during transformation takes it out again.
        for (int c = 0; c < 3; ++c)
            _m[4 * r + c] = (r == c ? l : T(0)) - v[r] * n[c];
        _m[4 * r + 3] = -v[r] * d;
    }
    _m[12] = _m[13] = _m[14] = 0;
    _m[15] = l;
    // False means v runs nearly parallel to the plane. The matrix has been overwritten by then.
    return !(std::abs(l) < static_cast<T>(1e-7));
}

// Builds the mirror image about a plane, p - 2·n·(n·p + d). For the plane z = 1, given as (0, 0,
// 1, -1), z = 3 goes to -1.
template <class T>
bool KWMatrix44Tmpl<T>::setReflect(const KWVector4<T>& plane)
{
    // Done first, so an unusable normal leaves the identity behind, and a valid plane needs just
    // the top three rows filled in.
    setIdentity();
    KWVector3<T> n(plane.x, plane.y, plane.z);
    const T len = n.length();
    if (!(len > 0) || !std::isfinite(len))
        return false;
    n /= len;
    const T d = plane.w / len;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            _m[4 * r + c] = (r == c ? T(1) : T(0)) - 2 * n[r] * n[c];
        _m[4 * r + 3] = -2 * n[r] * d;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Transforming points and rectangles

template <class T>
KWVector3<T> KWMatrix44Tmpl<T>::transform(const KWVector3<T>& p) const
{
    const T x = _m[0] * p.x + _m[1] * p.y + _m[2] * p.z + _m[3];
    const T y = _m[4] * p.x + _m[5] * p.y + _m[6] * p.z + _m[7];
    const T z = _m[8] * p.x + _m[9] * p.y + _m[10] * p.z + _m[11];
    // w is not tested: a point on the plane w = 0 comes back with infinite or NaN components.
    const T w = _m[12] * p.x + _m[13] * p.y + _m[14] * p.z + _m[15];
    return KWVector3<T>(x / w, y / w, z / w);
}

// Leaves out the projective row and the division, so it agrees with transform when the bottom row
// is (0, 0, 0, 1).
template <class T>
KWVector3<T> KWMatrix44Tmpl<T>::transformAffine(const KWVector3<T>& p) const
{
    return KWVector3<T>(_m[0] * p.x + _m[1] * p.y + _m[2] * p.z + _m[3],
                        _m[4] * p.x + _m[5] * p.y + _m[6] * p.z + _m[7],
                        _m[8] * p.x + _m[9] * p.y + _m[10] * p.z + _m[11]);
}

template <class T>
KWVector4<T> KWMatrix44Tmpl<T>::transform(const KWVector4<T>& v) const
{
    return KWVector4<T>(_m[0] * v.x + _m[1] * v.y + _m[2] * v.z + _m[3] * v.w,
                        _m[4] * v.x + _m[5] * v.y + _m[6] * v.z + _m[7] * v.w,
                        _m[8] * v.x + _m[9] * v.y + _m[10] * v.z + _m[11] * v.w,
                        _m[12] * v.x + _m[13] * v.y + _m[14] * v.z + _m[15] * v.w);
}

// Takes p as (x, y, 0, 1) and returns the homogeneous result undivided, so that the caller can
// look at w.
template <class T>
KWVector4<T> KWMatrix44Tmpl<T>::transform(const KWVector2<T>& p) const
{
    return KWVector4<T>(_m[0] * p.x + _m[1] * p.y + _m[3],
                        _m[4] * p.x + _m[5] * p.y + _m[7],
                        _m[8] * p.x + _m[9] * p.y + _m[11],
                        _m[12] * p.x + _m[13] * p.y + _m[15]);
}

// Treats v as a row vector on the left, which equals transforming it by the transpose. For plane
// coefficients v, the result is the plane that this matrix maps onto v.
template <class T>
KWVector4<T> KWMatrix44Tmpl<T>::transform_row(const KWVector4<T>& v) const
{
    return KWVector4<T>(v.x * _m[0] + v.y * _m[4] + v.z * _m[8] + v.w * _m[12],
                        v.x * _m[1] + v.y * _m[5] + v.z * _m[9] + v.w * _m[13],
                        v.x * _m[2] + v.y * _m[6] + v.z * _m[10] + v.w * _m[14],
                        v.x * _m[3] + v.y * _m[7] + v.z * _m[11] + v.w * _m[15]);
}

// The derivative of the divided image with respect to the input point, by the quotient rule. q
// must be this matrix's image of that point before division, with q.w nonzero.
template <class T>
KWMatrix44Tmpl<T> KWMatrix44Tmpl<T>::jacobianPost(const KWVector4<T>& q) const
{
    KWMatrix44Tmpl j(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    const T w = q.w, w2 = q.w * q.w;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            j._m[4 * r + k] = (_m[4 * r + k] * w - q[r] * _m[12 + k]) / w2;
    return j;
}

// Gives the bounding box of the image of a rectangle lying in z = 0. A quarter turn of x 0, y 0,
// width 2, height 1 yields x -1, y 0, width 1, height 2. When it returns false, out has not been
// written.
template <class T>
template <class R>
bool KWMatrix44Tmpl<T>::transformRect(const KWRect<R>& in, KWRect<R>& out) const
{
    // A negative size marks an empty rectangle, which stays empty under every matrix; x and y of
    // out are left alone. Zero width or height goes through the normal path.
    if (in.width < 0 || in.height < 0) {
        out.width = -1;
        out.height = -1;
        return true;
    }

    using C = std::common_type_t<T, R>;
    // Corners are held in locals of the wider type, so in and out may be the same object.
    const C left = in.x, bottom = in.y;
    const C right = in.x + in.width, top = in.y + in.height;
    const C cx[4] = {left, right, right, left};
    const C cy[4] = {top, top, bottom, bottom};

    C px[4], py[4];
    bool positive = false;
    for (int i = 0; i < 4; ++i) {
        const C w = C(_m[12]) * cx[i] + C(_m[13]) * cy[i] + C(_m[15]);
        // A corner on the plane w = 0 (or a NaN) has no image; corners on
        // both sides of it have no bounded one.
        if (!(w > 0 || w < 0))
            return false;
        // The first corner decides on which side of w = 0 the others must lie.
        if (i == 0)
            positive = w > 0;
        else if ((w > 0) != positive)
            return false;
        px[i] = (C(_m[0]) * cx[i] + C(_m[1]) * cy[i] + C(_m[3])) / w;
        py[i] = (C(_m[4]) * cx[i] + C(_m[5]) * cy[i] + C(_m[7])) / w;
    }

    // Seeding with a real corner avoids artificial limits; the extremes of the divided corners
    // bound the whole image because w keeps its sign across the rectangle.
    C minX = px[0], maxX = px[0], minY = py[0], maxY = py[0];
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, px[i]);
        maxX = std::max(maxX, px[i]);
        minY = std::min(minY, py[i]);
        maxY = std::max(maxY, py[i]);
    }
    out.x = R(minX);
    out.y = R(minY);
    out.width = R(maxX - minX);
    out.height = R(maxY - minY);
    return true;
}

// ---------------------------------------------------------------------------
// Elementary transforms

template <class T>
void KWMatrix44Tmpl<T>::leftTranslate(T tx, T ty, T tz)
{
    const T t[3] = {tx, ty, tz};
    for (int i = 0; i < 3; ++i) {
        // Skipping a zero also keeps 0 times infinity from putting NaN into the row.
        if (t[i] == 0)
            continue;
        // Adds a multiple of the bottom row. With (0, 0, 0, 1) there, just the translation column
        // changes.
        for (int c = 0; c < 4; ++c)
            _m[4 * i + c] += t[i] * _m[12 + c];
    }
}

template <class T>
void KWMatrix44Tmpl<T>::rightTranslate(T tx, T ty, T tz)
{
    const T t[3] = {tx, ty, tz};
    for (int j = 0; j < 3; ++j) {
        if (t[j] == 0)
            continue;
        // The offset passes through the existing transform: on a matrix that scales x by 2,
        // rightTranslate(5, 0, 0) adds 10 to the x translation, where leftTranslate would add 5.
        for (int r = 0; r < 4; ++r)
            _m[4 * r + 3] += t[j] * _m[4 * r + j];
    }
}

// Rotates after the existing transform, by an angle in radians. A zero angle or unknown axis
// leaves the elements bit for bit as they were.
template <class T>
void KWMatrix44Tmpl<T>::leftRotate(T angle, axis a)
{
    int i, j;
    if (angle == 0 || !axisPair(a, i, j))
        return;
    // Evaluated in double for both instances and narrowed once when handed on.
    double c, s;
    exactCosSin(angle, c, s);
    mixRows(_m, i, j, T(c), T(s));
}

template <class T>
void KWMatrix44Tmpl<T>::rightRotate(T angle, axis a)
{
    int i, j;
    if (angle == 0 || !axisPair(a, i, j))
        return;
    double c, s;
    exactCosSin(angle, c, s);
    mixColumns(_m, i, j, T(c), T(s));
}

template <class T>
void KWMatrix44Tmpl<T>::leftRotate(T x, T y, T z, RotationOrder order)
{
    // order indexes a table of six rows, so other values are turned away and the matrix stays
    // unchanged.
    if (order < 0 || order > 5)
        return;
    const T angles[3] = {x, y, z};
    const int* f = kRotationFactors[order];
    // R·this = F0·F1·F2·this: the rightmost factor goes on first.
    for (int k = 2; k >= 0; --k)
        leftRotate(angles[f[k]], axis(f[k]));
}

template <class T>
void KWMatrix44Tmpl<T>::rightRotate(T x, T y, T z, RotationOrder order)
{
    if (order < 0 || order > 5)
        return;
    const T angles[3] = {x, y, z};
    const int* f = kRotationFactors[order];
    // Multiplying on the right builds the product from its leftmost factor, the reverse of
    // leftRotate. For XYZ the calls are z, y, x, so points are turned about x first.
    for (int k = 0; k < 3; ++k)
        rightRotate(angles[f[k]], axis(f[k]));
}

template <class T>
void KWMatrix44Tmpl<T>::leftRotate(const KWQuat<T>& q)
{
    KWMatrix44Tmpl r;
    q.getRotationMatrix(r);
    *this = r * *this;
}

template <class T>
void KWMatrix44Tmpl<T>::rightRotate(const KWQuat<T>& q)
{
    KWMatrix44Tmpl r;
    q.getRotationMatrix(r);
    rightMult(r);
}

// Scales the input axes, so the translation column keeps its value. The bottom row is scaled too,
// which a projective matrix needs.
template <class T>
void KWMatrix44Tmpl<T>::rightScale(T sx, T sy, T sz)
{
    const T s[3] = {sx, sy, sz};
    for (int j = 0; j < 3; ++j) {
        if (s[j] == 1)
            continue;
        for (int r = 0; r < 4; ++r)
            _m[4 * r + j] *= s[j];
    }
}

// Multiplies on the right by a matrix with tan a at (0, 1) and tan b at (1, 0): x gains tan a
// times y, and y gains tan b times x.
template <class T>
void KWMatrix44Tmpl<T>::rightShear(T a, T b)
{
    const T ta = T(shearFactor(a));
    const T tb = T(shearFactor(b));
    for (int r = 0; r < 4; ++r) {
        // Both columns are saved so that each sum uses old values. Otherwise the second shear
        // would act on the result of the first and add a tan a·tan b term.
        const T m0 = _m[4 * r];
        const T m1 = _m[4 * r + 1];
        if (tb != 0)
            _m[4 * r] = m0 + tb * m1;
        if (ta != 0)
            _m[4 * r + 1] = m1 + ta * m0;
    }
}

template <class T>
void KWMatrix44Tmpl<T>::leftShear(T a, T b)
{
    const T ta = T(shearFactor(a));
    const T tb = T(shearFactor(b));
    for (int c = 0; c < 4; ++c) {
        // The same shear matrix as in rightShear, applied to rows 0 and 1; the saved values again
        // keep the two shears simultaneous.
        const T m0 = _m[c];
        const T m1 = _m[4 + c];
        if (ta != 0)
            _m[c] = m0 + ta * m1;
        if (tb != 0)
            _m[4 + c] = m1 + tb * m0;
    }
}

// ---------------------------------------------------------------------------
// Composition

template <class T>
void KWMatrix44Tmpl<T>::setTransformation(T tx, T ty, T tz,
                                          T rx, T ry, T rz,
                                          T sx, T sy, T sz,
                                          T shearX, T shearY,
                                          T px, T py, T pz,
                                          T pixelAspectRatio,
                                          TransformOrder order,
                                          RotationOrder rotOrder)
{
    // The right-hand steps below multiply onto the current matrix, so it has to start as the
    // identity.
    setIdentity();

    // The common unrotated, unsheared case, written out directly; it yields
    // the matrix the general path would.
    if (order == kScaleRotateTranslate && rx == 0 && ry == 0 && rz == 0 && shearX == 0 && shearY == 0) {
        _m[0] = sx;
        _m[5] = sy;
        _m[10] = sz;
        // The pivot lands on the translation: tx = 5, px = 10 and sx = 2 give 5 - 20 = -15, and x
        // = 10 maps to 20 - 15 = 5.
        _m[3] = tx - px * sx;
        _m[7] = ty - py * sy;
        _m[11] = tz - pz * sz;
        // The upper-left part is diagonal here, and the pixel aspect touches off-diagonal elements
        // alone, so applying it after the pivot matches the general path.
        if (pixelAspectRatio != 1)
            applyPixelAspect(_m, pixelAspectRatio);
        return;
    }

    auto translate = [&] { rightTranslate(tx, ty, tz); };
    auto rotate = [&] { rightRotate(rx, ry, rz, rotOrder); };
    auto shearScale = [&] {
        // Shear comes before scale in the product, so points are scaled first and then sheared.
        rightShear(shearX, shearY);
        rightScale(sx, sy, sz);
    };
    // The names list the steps in the order points meet them. Right multiplication puts the last
    // step on the far left, so the calls run in reverse: scale, rotate, translate is built as
    // translate, rotate, scale.
    switch (order) {
    case kScaleRotateTranslate: translate(); rotate(); shearScale(); break;
    case kRotateScaleTranslate: translate(); shearScale(); rotate(); break;
    case kScaleTranslateRotate: rotate(); translate(); shearScale(); break;
    case kTranslateScaleRotate: rotate(); shearScale(); translate(); break;
    case kRotateTranslateScale: shearScale(); translate(); rotate(); break;
    case kTranslateRotateScale: shearScale(); rotate(); translate(); break;
    default: break;
    }

    // This has to precede the pivot shift, which multiplies -p by the upper-left part. The aspect
    // leaves the translation column alone, so the other order would keep a pivot offset computed
    // from uncorrected axes.
    applyPixelAspect(_m, pixelAspectRatio);
    // Rightmost in the product, so points are moved by -p before the other steps. The pivot is not
    // added back.
    rightTranslate(-px, -py, -pz);
}

template <class T>
void KWMatrix44Tmpl<T>::setTransformation(T tx, T ty, T tz,
                                          const KWQuat<T>& q,
                                          T sx, T sy, T sz,
                                          T shearX, T shearY,
                                          T px, T py, T pz,
                                          T pixelAspectRatio,
                                          TransformOrder order)
{
    setIdentity();

    auto translate = [&] { rightTranslate(tx, ty, tz); };
    // The quaternion replaces the three angles and their rotation order; the sequence of steps is
    // that of the overload taking angles.
    auto rotate = [&] { rightRotate(q); };
    auto shearScale = [&] {
        rightShear(shearX, shearY);
        rightScale(sx, sy, sz);
    };
    switch (order) {
    case kScaleRotateTranslate: translate(); rotate(); shearScale(); break;
    case kRotateScaleTranslate: translate(); shearScale(); rotate(); break;
    case kScaleTranslateRotate: rotate(); translate(); shearScale(); break;
    case kTranslateScaleRotate: rotate(); shearScale(); translate(); break;
    case kRotateTranslateScale: shearScale(); translate(); rotate(); break;
    case kTranslateRotateScale: shearScale(); rotate(); translate(); break;
    default: break;
    }

    // As in the other overload, the aspect correction goes in before the pivot shift is multiplied
    // on.
    applyPixelAspect(_m, pixelAspectRatio);
    rightTranslate(-px, -py, -pz);
}

// ---------------------------------------------------------------------------
// Decomposition

template <class T>
bool KWMatrix44Tmpl<T>::getPartialTransformation(KWMatrix44Parameters<T>& params, KWMatrix44Tmpl& rot) const
{
    // A homogeneous matrix may carry a common factor, so everything is divided by the corner
    // element; a zero there cannot be normalized.
    const T h = _m[15];
    if (h == 0)
        return false;

    T l[16];
    for (int i = 0; i < 16; ++i)
        l[i] = _m[i] / h;

    // The determinant of the upper-left 3x3, taken as that of the matrix with
    // its projective row replaced by (0, 0, 0, 1).
    T affine[16];
    std::copy(l, l + 16, affine);
    affine[12] = affine[13] = affine[14] = 0;
    affine[15] = 1;
    // A singular upper-left part loses a direction and has no rotation to report. Both refusals
    // come before params or rot is written.
    if (determinant4(affine) == 0)
        return false;

    KWVector3<T> r0(l[0], l[1], l[2]);
    KWVector3<T> r1(l[4], l[5], l[6]);
    KWVector3<T> r2(l[8], l[9], l[10]);

    T scaleX = r0.length();
    if (scaleX != 0)
        r0 /= scaleX;

    // The shear of the second row against the first is removed, not reported.
    r1 -= r0 * r0.dot(r1);
    T scaleY = r1.length();
    if (scaleY != 0)
        r1 /= scaleY;

    // r0 is a unit vector by now, so the dot product is the length of r2 along it; subtracting
    // that part leaves r2 perpendicular to r0.
    T shearXZ = r0.dot(r2);
    r2 -= r0 * shearXZ;
    // Measured after the r0 part is gone; r1 is already perpendicular to r0, so removing its share
    // does not bring the first one back.
    T shearYZ = r1.dot(r2);
    r2 -= r1 * shearYZ;

    T scaleZ = r2.length();
    if (scaleZ != 0)
        r2 /= scaleZ;
    // The shears are reported relative to the z scale, and so have to wait until that length is
    // known.
    shearXZ /= scaleZ;
    shearYZ /= scaleZ;

    // A mirroring matrix: report it as negative scales on a proper rotation.
    if (r0.dot(r1.cross(r2)) < 0) {
        // Negating three rows flips the sign of the determinant, and negating the scales keeps the
        // product. diag(-1, 1, 1) comes out as scales (-1, -1, -1) with the rotation diag(1, -1,
        // -1), a half turn about x.
        scaleX = -scaleX;
        scaleY = -scaleY;
        scaleZ = -scaleZ;
        r0 = -r0;
        r1 = -r1;
        r2 = -r2;
    }

    params.translationX = l[3];
    params.translationY = l[7];
    params.translationZ = l[11];
    params.scaleX = scaleX;
    params.scaleY = scaleY;
    params.scaleZ = scaleZ;
    params.shearXZ = shearXZ;
    params.shearYZ = shearYZ;

    // Fills just the upper-left 3 x 3 part of rot; its other elements stay as the caller had them.
    const KWVector3<T>* rows[3] = {&r0, &r1, &r2};
    for (int i = 0; i < 3; ++i) {
        rot._m[4 * i] = rows[i]->x;
        rot._m[4 * i + 1] = rows[i]->y;
        rot._m[4 * i + 2] = rows[i]->z;
    }
    return true;
}

// Recovers scale, shear, translation and Euler angles in radians. params is input as well: its
// rotationOrder, which must be set beforehand, selects the formulas.
template <class T>
bool KWMatrix44Tmpl<T>::getTransformation(KWMatrix44Parameters<T>& params) const
{
    const RotationOrder order = params.rotationOrder;
    KW_ASSERT(order >= 0 && order <= 5, "bad rotOrder");

    // Work is done on a copy, so a failure leaves the caller's params as they were.
    KWMatrix44Parameters<T> p = params;
    KWMatrix44Tmpl rot;
    if (!getPartialTransformation(p, rot))
        return false;

    // The angles are evaluated in double for both instances. A near-unit
    // element can exceed 1 in magnitude by rounding; it is held to [−1, 1] so
    // that asin yields ±π/2 rather than NaN.
    auto R = [&rot](int i, int j) { return double(rot._m[4 * i + j]); };
    auto asinClamped = [](double v) { return std::asin(std::clamp(v, -1.0, 1.0)); };
    // The float instance needs a wider band because its matrix elements carry fewer digits.
    const double eps = std::is_same_v<T, float> ? double(1e-5f) : 1e-7;
    // Gimbal lock: when the cosine of the middle angle vanishes, the outer two axes line up and
    // just their combined turn is determined. Each case then sets one outer angle to 0 and gives
    // the whole turn to the other.
    auto locked = [eps](double middle) {
        const double c = std::cos(middle);
        return -eps < c && c < eps;
    };

    double x = 0, y = 0, z = 0;
    switch (order) {
    case kRotationOrderXYZ:
        // For Rz·Ry·Rx element (2, 0) is -sin y. The four elements read further down hold sines
        // and cosines of x or z times cos y, a common factor that atan2 cancels; near lock it
        // vanishes, hence the other branch.
        y = asinClamped(-R(2, 0));
        if (locked(y)) {
            x = std::atan2(-R(1, 2), R(1, 1));
            z = 0;
        } else {
            x = std::atan2(R(2, 1), R(2, 2));
            z = std::atan2(R(1, 0), R(0, 0));
        }
        break;
    case kRotationOrderXZY:
        // The same scheme as for XYZ: the element holding a lone sine gives the middle angle, and
        // the outer two follow from its row and column.
        z = asinClamped(R(1, 0));
        if (locked(z)) {
            x = std::atan2(R(2, 1), R(2, 2));
            y = 0;
        } else {
            x = std::atan2(-R(1, 2), R(1, 1));
            y = std::atan2(-R(2, 0), R(0, 0));
        }
        break;
    case kRotationOrderYXZ:
        x = asinClamped(R(2, 1));
        if (locked(x)) {
            y = std::atan2(R(0, 2), R(0, 0));
            z = 0;
        } else {
            y = std::atan2(-R(2, 0), R(2, 2));
            z = std::atan2(-R(0, 1), R(1, 1));
        }
        break;
    case kRotationOrderYZX:
        z = asinClamped(-R(0, 1));
        if (locked(z)) {
            x = std::atan2(-R(1, 2), R(2, 2));
            y = 0;
        } else {
            x = std::atan2(R(2, 1), R(1, 1));
            y = std::atan2(R(0, 2), R(0, 0));
        }
        break;
    case kRotationOrderZXY:
        x = asinClamped(-R(1, 2));
        if (locked(x)) {
            y = std::atan2(-R(2, 0), R(0, 0));
            z = 0;
        } else {
            y = std::atan2(R(0, 2), R(2, 2));
            z = std::atan2(R(1, 0), R(1, 1));
        }
        break;
    case kRotationOrderZYX:
        y = asinClamped(R(0, 2));
        if (locked(y)) {
            x = std::atan2(R(2, 1), R(1, 1));
            z = 0;
        } else {
            x = std::atan2(-R(1, 2), R(2, 2));
            z = std::atan2(-R(0, 1), R(0, 0));
        }
        break;
    }

    // The one narrowing step; the case analysis above stays in double for both instances.
    p.rotationX = T(x);
    p.rotationY = T(y);
    p.rotationZ = T(z);
    params = p;
    return true;
}

// The same decomposition with the rotation given as a quaternion, scalar part first. A quarter
// turn about z has trace 1, so θ = π/2, v = (0, 0, 2) and q is about (0.707, 0, 0, 0.707).
template <class T>
bool KWMatrix44Tmpl<T>::getTransformation(KWMatrix44Parameters<T>& params, KWQuat<T>& q) const
{
    KWMatrix44Parameters<T> p = params;
    KWMatrix44Tmpl rot;
    if (!getPartialTransformation(p, rot))
        return false;

    auto R = [&rot](int i, int j) { return double(rot._m[4 * i + j]); };
    // The trace of a rotation by θ is 1 + 2·cos θ.
    const double trace = R(0, 0) + R(1, 1) + R(2, 2);
    const double c = (trace - 1) / 2;
    double theta = std::acos(c);
    // Rounding can push c slightly past 1 or -1, where acos gives NaN; the nearer end, 0 or π, is
    // used instead.
    if (std::isnan(theta))
        theta = c > 0 ? 0 : kPi;

    // The axis scaled by 2·sin θ, from the antisymmetric part.
    double v[3] = {R(2, 1) - R(1, 2), R(0, 2) - R(2, 0), R(1, 0) - R(0, 1)};
    const double v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // v2 is 4·sin² θ, so this catches angles near 0 and near π, where the antisymmetric part is
    // too small to give a dependable axis.
    if (-1e-7 < v2 && v2 < 1e-7) {
        // A positive trace tells the small angle from the half turn, whose trace is -1. Without
        // rotation there is no axis to find, so the identity quaternion is returned.
        if (trace > 0) {
            q = KWQuat<T>(1, 0, 0, 0);
            params = p;
            return true;
        }
        // A half turn: the antisymmetric part vanishes and R = 2·a·aᵀ − I.
        // The diagonal gives the magnitudes of the axis components and the
        // symmetric off-diagonal elements (2·a_i·a_j) their relative signs,
        // taken against the largest component, which stays positive.
        double a[3];
        // Rounding can leave a diagonal element just below -1; the max keeps the square root real.
        for (int i = 0; i < 3; ++i)
            a[i] = std::sqrt(std::max(0.0, (R(i, i) + 1) / 2));
        // Of components equal up to rounding (a half turn about (1, −1, 0)),
        // the first one counts as the largest, so the answer does not hang on
        // the last bit.
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (a[i] > a[k] + 1e-12)
                k = i;
        // Adding both mirrored elements cancels what is left of the antisymmetric part, so the
        // sign comes from 4·a_k·a_j alone.
        for (int j = 0; j < 3; ++j)
            if (j != k && R(k, j) + R(j, k) < 0)
                a[j] = -a[j];
        // Just short of a half turn, the residue of the antisymmetric part
        // still tells which of a and −a the rotation by θ turns about. At an
        // exact half turn that residue is rounding noise, and a and −a are the
        // same rotation: the largest component stays positive.
        if (v2 > 1e-26 && a[0] * v[0] + a[1] * v[1] + a[2] * v[2] < 0) {
            for (double& e : a)
                e = -e;
        }
        v[0] = a[0];
        v[1] = a[1];
        v[2] = a[2];
    }

    // v is 2·sin θ times the axis, or already close to a unit vector after the half-turn branch.
    // Dividing by its length serves both.
    double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (-kLengthTolerance < len && len < kLengthTolerance)
        len = 1;
    const double sh = std::sin(theta / 2);
    q = KWQuat<T>(T(std::cos(theta / 2)), T(sh * (v[0] / len)), T(sh * (v[1] / len)), T(sh * (v[2] / len)));
    params = p;
    return true;
}

// Makes the first three columns perpendicular unit vectors, working from left to right: c0 keeps
// its direction, and c1 and c2 lose what they share with earlier columns. Translation and element
// 15 stay as they are.
template <class T>
void KWMatrix44Tmpl<T>::orthoNormalize()
{
    KWVector3<T> c0(_m[0], _m[4], _m[8]);
    KWVector3<T> c1(_m[1], _m[5], _m[9]);
    KWVector3<T> c2(_m[2], _m[6], _m[10]);
    const T tol = T(kLengthTolerance);

    // Each column is normalized before it is used in a projection, since c0 * c0.dot(c1) is the
    // exact overlap just for a unit c0.
    c0.normalize(tol);
    c1 -= c0 * c0.dot(c1);
    c1.normalize(tol);
    c2 -= c0 * c0.dot(c2);
    c2 -= c1 * c1.dot(c2);
    c2.normalize(tol);

    const KWVector3<T>* cols[3] = {&c0, &c1, &c2};
    for (int j = 0; j < 3; ++j) {
        _m[j] = cols[j]->x;
        _m[4 + j] = cols[j]->y;
        _m[8 + j] = cols[j]->z;
    }
    _m[12] = _m[13] = _m[14] = 0;
}

// Builds a view matrix that puts the eye at the origin looking down -z. With the eye at (0, 0, 5),
// the origin as target and y up, the target goes to z = -5. up need not be perpendicular to the
// view direction but must not be parallel to it.
template <class T>
void KWMatrix44Tmpl<T>::setLookAt(const KWVector3<T>& eye, const KWVector3<T>& target, const KWVector3<T>& up)
{
    const T tol = static_cast<T>(kLengthTolerance);
    KWVector3<T> f = target - eye;
    f.normalize(tol);
    KWVector3<T> s = f.cross(up);
    s.normalize(tol);
    // s and f are perpendicular unit vectors, so their cross product needs no normalizing.
    const KWVector3<T> u = s.cross(f);
    *this = KWMatrix44Tmpl(s.x, s.y, s.z, -s.dot(eye),
                           u.x, u.y, u.z, -u.dot(eye),
                           -f.x, -f.y, -f.z, f.dot(eye),
                           0, 0, 0, 1);
}

// Multiplies a perspective projection on the right. aov is the full vertical angle in degrees, so
// π/360 turns it into half the angle in radians; 90 degrees gives f = 1. Depths z = -nearDepth and
// z = -farDepth map to -1 and 1, and the two must differ.
template <class T>
void KWMatrix44Tmpl<T>::rightPerspective(T aov, T aspect, T nearDepth, T farDepth)
{
    const T f = 1 / std::tan(aov * static_cast<T>(kPi / 360.0));
    const T depth = farDepth - nearDepth;
    const KWMatrix44Tmpl p(f / aspect, 0, 0, 0,
                           0, f, 0, 0,
                           0, 0, -(farDepth + nearDepth) / depth, -2 * farDepth * nearDepth / depth,
                           0, 0, -1, 0);
    rightMult(p);
}

// Maps a box to -1 to 1 on each axis and applies this after the existing transform. With left 0
// and right 200, x = 50 goes to 0.5 - 1 = -0.5. Opposite sides must differ, as their distances are
// divisors.
template <class T>
void KWMatrix44Tmpl<T>::leftOrtho(T left, T right, T bottom, T top, T nearDepth, T farDepth)
{
    const T w = right - left, h = top - bottom, d = farDepth - nearDepth;
    const KWMatrix44Tmpl o(2 / w, 0, 0, -(right + left) / w,
                           0, 2 / h, 0, -(top + bottom) / h,
                           0, 0, -2 / d, -(farDepth + nearDepth) / d,
                           0, 0, 0, 1);
    leftMult(o);
}

// Perspective in which the plane z = 0 keeps w = 1, so a frame of width by height centred there
// fills -1 to 1 exactly. The eye sits at z = h / t: with height 1080 and aov 90 degrees, at about
// 540.
template <class T>
void KWMatrix44Tmpl<T>::rightFramePerspective(T width, T height, T aov, T farLimit, T farDepth, T nearDepth)
{
    const T h = height / 2;
    const T t = std::tan(aov * static_cast<T>(kPi / 360.0));
    // g is the z mapped to depth -1: nearDepth in front of the eye, but no further out than
    // farLimit. With t at 0 there is no eye point, so the division is skipped and farLimit is
    // used.
    const T g = t <= 0 ? farLimit : std::min(h / t - nearDepth, farLimit);
    const T F = farDepth;
    const T den = (g + F) * h;
    // The third row is chosen so that z = g gives -w and z = -F gives +w, that is -1 and 1 after
    // the division.
    const KWMatrix44Tmpl p(2 / width, 0, 0, 0,
                           0, 2 / height, 0, 0,
                           0, 0, (t * (g - F) - 2 * h) / den, (h * (g - F) + 2 * F * g * t) / den,
                           0, 0, -t / h, 1);
    rightMult(p);
}

namespace {

template <class T>
bool identityAt(const T* m, const int* which, int count)
{
    const T w = m[15];
    if (w == 0)
        return false;
    for (int i = 0; i < count; ++i) {
        const int k = which[i];
        // Multiples of 5 are the diagonal: 0, 5, 10 and 15.
        const T expected = (k % 5 == 0) ? 1 : 0;
        if (!(std::fabs(m[k] / w - expected) <= static_cast<T>(kLengthTolerance)))
            return false;
    }
    return true;
}

} // namespace

template <class T>
bool KWMatrix44Tmpl<T>::isIdentity() const
{
    static const int all[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return identityAt(_m, all, 16);
}

template <class T>
bool KWMatrix44Tmpl<T>::is2Didentity() const
{
    // Row and column 2 are left out, so a matrix that changes nothing but z still passes.
    static const int planar[9] = {0, 1, 3, 4, 5, 7, 12, 13, 15};
    return identityAt(_m, planar, 9);
}

template <class T>
void KWMatrix44Tmpl<T>::print(std::ostream& out, int indent) const
{
    for (int r = 0; r < 4; ++r) {
        if (r > 0)
            out << '\n';
        // One indent level is two spaces. Rows are separated by line breaks, with none after the
        // last.
        for (int i = 0; i < indent; ++i)
            out << "  ";
        out << "[" << _m[4 * r] << ", " << _m[4 * r + 1] << ", " << _m[4 * r + 2] << ", " << _m[4 * r + 3] << "]";
    }
}

template class KWMatrix44Tmpl<double>;
template class KWMatrix44Tmpl<float>;

// Finds the affine map that matches the projective one at point in both value and first
// derivative. Away from point the two drift apart as w changes.
template <class T>
bool perspectiveToAffine(const KWMatrix44Tmpl<T>& m, const KWVector3<T>& point, KWMatrix44Tmpl<T>& out)
{
    const KWVector4<T> q = m.transform(KWVector4<T>(point.x, point.y, point.z, 1));
    // A point on the plane w = 0 has no image to expand around; out is not written in that case.
    if (!(q.w != 0))
        return false;
    const KWMatrix44Tmpl<T> j = m.jacobianPost(q);
    const KWVector3<T> f(q.x / q.w, q.y / q.w, q.z / q.w);
    KWMatrix44Tmpl<T> a;
    for (int r = 0; r < 3; ++r) {
        T jp = 0;
        for (int k = 0; k < 3; ++k) {
            a(r, k) = j(r, k);
            jp += j(r, k) * point[k];
        }
        // The map is f + J·(p - point), so the constant part is f - J·point.
        a(r, 3) = f[r] - jp;
    }
    // Assigned after the last read of m, so out may be the same matrix.
    out = a;
    return true;
}

template KW_EXPORT bool perspectiveToAffine<double>(const KWMatrix44Tmpl<double>&, const KWVector3<double>&,
                                                    KWMatrix44Tmpl<double>&);
template KW_EXPORT bool perspectiveToAffine<float>(const KWMatrix44Tmpl<float>&, const KWVector3<float>&,
                                                   KWMatrix44Tmpl<float>&);

// Member templates are not covered by the class instantiations, so the four type pairings are
// listed here.
template KW_EXPORT bool KWMatrix44Tmpl<double>::transformRect<double>(const KWRect<double>&, KWRect<double>&) const;
template KW_EXPORT bool KWMatrix44Tmpl<double>::transformRect<float>(const KWRect<float>&, KWRect<float>&) const;
template KW_EXPORT bool KWMatrix44Tmpl<float>::transformRect<double>(const KWRect<double>&, KWRect<double>&) const;
template KW_EXPORT bool KWMatrix44Tmpl<float>::transformRect<float>(const KWRect<float>&, KWRect<float>&) const;

namespace KWMath {

// Tells whether two matrices act alike on the plane z = 0, up to a common homogeneous factor.
// Elements are compared directly first, then after scaling both planar parts to unit length.
template <class T>
bool equivalent2D(const KWMatrix44Tmpl<T>& a, const KWMatrix44Tmpl<T>& b)
{
    static const int planar[9] = {0, 1, 3, 4, 5, 7, 12, 13, 15};
    const T tol = static_cast<T>(kLengthTolerance);
    bool same = true;
    T la = 0, lb = 0, dot = 0;
    for (int k : planar) {
        const T x = a.data()[k], y = b.data()[k];
        if (!(std::fabs(x - y) <= tol))
            same = false;
        la += x * x;
        lb += y * y;
        dot += x * y;
    }
    if (same)
        return true;
    la = std::sqrt(la);
    lb = std::sqrt(lb);
    const bool aZero = la <= tol, bZero = lb <= tol;
    // A part that is nearly zero cannot be scaled to unit length; it matches nothing but another
    // such part.
    if (aZero || bZero)
        return aZero && bZero;
    // The factor may be negative: for b = -2·a the dot product is negative, and the flipped sign
    // makes the scaled elements agree.
    const T sign = dot < 0 ? T(-1) : T(1);
    for (int k : planar) {
        const T x = a.data()[k] / la, y = sign * b.data()[k] / lb;
        if (!(std::fabs(x - y) <= tol))
            return false;
    }
    return true;
}

template KW_EXPORT bool equivalent2D<double>(const KWMatrix44Tmpl<double>&, const KWMatrix44Tmpl<double>&);
template KW_EXPORT bool equivalent2D<float>(const KWMatrix44Tmpl<float>&, const KWMatrix44Tmpl<float>&);

} // namespace KWMath
