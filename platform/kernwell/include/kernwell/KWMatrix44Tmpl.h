#pragma once

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

#include <cstdint>
#include <iosfwd>

/// A 4x4 matrix of T (double almost everywhere, float for transforms that
/// arrive in single precision).
///
/// Conventions every user relies on:
/// - the sixteen elements are stored row by row: element (r, c) is element
///   4·r + c of the storage;
/// - points and directions are column vectors, transformed as M·p with
///   p = (x, y, z, 1) for a point;
/// - a product A·B applies B to a point first, then A;
/// - the translation is held in (0,3), (1,3), (2,3); the bottom row holds the
///   projective terms, (0, 0, 0, 1) for an affine matrix.
///
/// A new matrix is the identity. The type is a plain value. Angles are in
/// radians and rotations right-handed. No operation allocates.
///
/// The member bodies live in the library, instantiated for double and float;
/// include the vector, rectangle and quaternion headers where those types are
/// used.
template <class T>
class KWMatrix44Tmpl {
public:
    /// The axis of a single rotation.
    enum axis : int32_t { kXAxis = 0, kYAxis = 1, kZAxis = 2 };

    /// The identity.
    KWMatrix44Tmpl() { setIdentity(); }
    /// The matrix with the given elements, row by row.
    KWMatrix44Tmpl(T m00, T m01, T m02, T m03,
                   T m10, T m11, T m12, T m13,
                   T m20, T m21, T m22, T m23,
                   T m30, T m31, T m32, T m33)
        : _m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
    {
    }
    /// The matrix whose storage is the sixteen values at `values`, row by row.
    explicit KWMatrix44Tmpl(const T* values);

    static KWMatrix44Tmpl identity() { return KWMatrix44Tmpl(); }

    /// Element (r, c); r and c in 0..3 (not checked).
    T& operator()(int r, int c) { return _m[4 * r + c]; }
    const T& operator()(int r, int c) const { return _m[4 * r + c]; }
    /// Row r as four consecutive elements, so that m[r][c] is element (r, c).
    T* operator[](int r) { return _m + 4 * r; }
    const T* operator[](int r) const { return _m + 4 * r; }
    /// The sixteen elements, row by row.
    T* data() { return _m; }
    const T* data() const { return _m; }

    void setIdentity()
    {
        for (int i = 0; i < 16; ++i)
            _m[i] = (i % 5 == 0) ? T(1) : T(0);
    }
    /// Transposes in place.
    void transpose();
    /// The determinant, by cofactor expansion along the first row.
    T determinant() const;

    // --- Products -----------------------------------------------------------

    // The products are defined here so that the small ones that camera and
    // transform code chain together compile inline; each element is the same
    // row-by-column sum, in the same order, as the library's.

    /// this·b.
    KWMatrix44Tmpl operator*(const KWMatrix44Tmpl& b) const
    {
        KWMatrix44Tmpl p(kUninitialized);
        for (int r = 0; r < 4; ++r) {
            const T* a = _m + 4 * r;
            for (int c = 0; c < 4; ++c)
                p._m[4 * r + c] = a[0] * b._m[c] + a[1] * b._m[4 + c] + a[2] * b._m[8 + c] + a[3] * b._m[12 + c];
        }
        return p;
    }
    /// this ← b·this.
    void leftMult(const KWMatrix44Tmpl& b)
    {
        // Working in place needs b to be another matrix; a matrix multiplied
        // by itself goes through the full product instead.
        if (&b == this) {
            *this = b * b;
            return;
        }
        for (int c = 0; c < 4; ++c) {
            const T a0 = _m[c], a1 = _m[4 + c], a2 = _m[8 + c], a3 = _m[12 + c];
            for (int r = 0; r < 4; ++r) {
                const T* br = b._m + 4 * r;
                _m[4 * r + c] = br[0] * a0 + br[1] * a1 + br[2] * a2 + br[3] * a3;
            }
        }
    }
    /// this ← this·b.
    void rightMult(const KWMatrix44Tmpl& b)
    {
        if (&b == this) {
            *this = b * b;
            return;
        }
        for (int r = 0; r < 4; ++r) {
            T* row = _m + 4 * r;
            const T a0 = row[0], a1 = row[1], a2 = row[2], a3 = row[3];
            for (int c = 0; c < 4; ++c)
                row[c] = a0 * b._m[c] + a1 * b._m[4 + c] + a2 * b._m[8 + c] + a3 * b._m[12 + c];
        }
    }

    /// True when every one of the sixteen element pairs differs by strictly
    /// less than 1e-7. A NaN element makes the matrices unequal, even to a
    /// copy of themselves.
    bool operator==(const KWMatrix44Tmpl& b) const;
    bool operator!=(const KWMatrix44Tmpl& b) const { return !(*this == b); }

    // --- Inverses -----------------------------------------------------------

    /// this ← m⁻¹ (adjugate over determinant). Returns false and leaves this
    /// unchanged when the determinant is exactly 0 or tolerance > |det|.
    /// m may be this matrix.
    bool invert(const KWMatrix44Tmpl& m, T tolerance);

    /// this ← the inverse of the mapping of the plane z = 0 into homogeneous
    /// image coordinates that m describes (rows and columns 0, 1, 3 of m).
    /// Row 2 and column 2 of the result are zero, so it ignores the z of a
    /// point and yields points with z = 0. Returns false and leaves this
    /// unchanged when that 3x3 mapping is singular (determinant exactly 0 or
    /// tolerance > |det|). m may be this matrix.
    bool planarInverseZ(const KWMatrix44Tmpl& m, T tolerance);

    /// this ← the inverse of the upper-left 3x3 of m in the upper-left 3x3,
    /// with (0, 0, 0, 1) as fourth row and column. Returns false and leaves
    /// this unchanged when that 3x3 is singular (determinant exactly 0 or
    /// tolerance > |det|). m may be this matrix.
    bool planarInverseW(const KWMatrix44Tmpl& m, T tolerance);

    /// this ← the projection along the direction v onto the plane
    /// a·x + b·y + c·z + d = 0 (equation (a, b, c, d)). With n = (a, b, c)/|n|,
    /// d' = d/|n| and l = n·v the rows are [l − v.x n.x, −v.x n.y, −v.x n.z,
    /// −v.x d'], [−v.y n.x, l − v.y n.y, −v.y n.z, −v.y d'],
    /// [−v.z n.x, −v.z n.y, l − v.z n.z, −v.z d'], [0, 0, 0, l]. Returns false
    /// when |l| < 1e-7 (v parallel to the plane; the matrix is still written)
    /// and when the equation has no normal (the matrix is left unchanged).
    bool flatten(const KWVector4<T>& plane, const KWVector3<T>& v);

    /// this ← the mirror about the plane a·x + b·y + c·z + d = 0 (equation
    /// (a, b, c, d)). With n = (a, b, c)/|n| and d' = d/|n| the rows are
    /// [I − 2·n·nᵀ | −2·d'·n] and (0, 0, 0, 1): a point of the plane stays, and
    /// one at signed distance s goes to −s along n. Returns false, and this ←
    /// identity, when the equation has no normal (or a NaN one).
    bool setReflect(const KWVector4<T>& plane);

    /// this ← the world-to-eye matrix of a viewer at eye looking at target,
    /// with up giving the upward direction: with f the viewing direction
    /// target − eye, s = f × up and u = s × f (f and s normalised unless their
    /// length lies within ±1e-7), the rows are (s, −s·eye), (u, −u·eye),
    /// (−f, f·eye) and (0, 0, 0, 1). The eye looks down its −z axis.
    void setLookAt(const KWVector3<T>& eye, const KWVector3<T>& target, const KWVector3<T>& up);

    /// this ← this·P with P the OpenGL perspective of the vertical angle of
    /// view aov (degrees), the aspect ratio width/height and the near and far
    /// depths: rows (f/aspect, 0, 0, 0), (0, f, 0, 0),
    /// (0, 0, −(far + near)/(far − near), −2·far·near/(far − near)),
    /// (0, 0, −1, 0) with f = 1/tan(aov/2).
    void rightPerspective(T aov, T aspect, T nearDepth, T farDepth);

    /// this ← O·this with O the OpenGL orthographic projection mapping x
    /// from left..right and y from bottom..top onto −1..1 and z from
    /// −nearDepth..−farDepth onto −1..1: rows (2/(r − l), 0, 0, −(r + l)/(r − l)),
    /// (0, 2/(t − b), 0, −(t + b)/(t − b)), (0, 0, −2/(f − n), −(f + n)/(f − n)),
    /// (0, 0, 0, 1). Near 1 and far −1 leave z as it is. Equal bounds give
    /// infinities or NaN values.
    void leftOrtho(T left, T right, T bottom, T top, T nearDepth, T farDepth);

    /// this ← this·P with P the perspective of a frame camera, whose frame
    /// plane z = 0 of width × height is seen unscaled with the eye at z = h/t
    /// (h = height/2, t = tan(aov/2), aov in degrees). farLimit bounds the
    /// depth in front of the frame and farDepth is the depth behind it;
    /// nearDepth the distance of the near plane from the eye:
    /// G = min(h/t − nearDepth, farLimit) (G = farLimit when t ≤ 0), F = farDepth,
    /// rows (2/width, 0, 0, 0), (0, 2/height, 0, 0),
    /// (0, 0, (t(G − F) − 2h)/((G + F)h), (h(G − F) + 2FGt)/((G + F)h)),
    /// (0, 0, −t/h, 1). Depth runs from −1 at z = G to 1 at z = −F.
    void rightFramePerspective(T width, T height, T aov, T farLimit, T farDepth, T nearDepth);

    /// Whether the matrix, divided by its element (3, 3), is the identity
    /// within 1e-7 per element. False when element (3, 3) is 0.
    bool isIdentity() const;
    /// As isIdentity, looking only at the elements that act on x, y and w:
    /// 0, 1, 3, 4, 5, 7, 12, 13 and 15.
    bool is2Didentity() const;

    /// Writes the four rows, each on its own line as "[a, b, c, d]" after
    /// two blanks per indentation level, in the stream's current number
    /// format. Lines are separated by line ends; the last one has none.
    void print(std::ostream& out, int indent) const;

    // --- Transforming points and rectangles ---------------------------------

    /// M·(x, y, z, 1) with x', y', z' divided by w. No test of w: a zero w
    /// yields infinities or NaN values.
    KWVector3<T> transform(const KWVector3<T>& p) const;
    /// x', y', z' of M·(x, y, z, 1), without the division by w.
    KWVector3<T> transformAffine(const KWVector3<T>& p) const;
    /// M·v.
    KWVector4<T> transform(const KWVector4<T>& v) const;
    /// M·(x, y, 0, 1).
    KWVector4<T> transform(const KWVector2<T>& p) const;
    /// v as a row vector times M (how plane equations are carried: a plane
    /// e of the space M maps into becomes e·M in the space M maps from).
    KWVector4<T> transform_row(const KWVector4<T>& v) const;

    /// The Jacobian of the projected point (X/W, Y/W, Z/W) with respect to
    /// the point that this matrix maps to q = (X, Y, Z, W): element (r, k) is
    /// (m(r, k)·W − q[r]·m(3, k))/W² for r, k in 0..2, element (3, 3) is 1,
    /// all others 0. W = 0 gives infinities or NaN values.
    KWMatrix44Tmpl jacobianPost(const KWVector4<T>& q) const;

    /// out ← the bounding rectangle of the four projected corners of in.
    /// An empty in (width or height < 0) sets out.width = out.height = -1,
    /// keeps out.x and out.y, and returns true. Returns false, leaving out
    /// untouched, when a corner lies on the plane w = 0 (or w is NaN) or the
    /// corners lie on both sides of it. in and out may be the same rectangle.
    /// Instantiated for rectangles of double and of float.
    template <class R>
    bool transformRect(const KWRect<R>& in, KWRect<R>& out) const;

    // --- Elementary transforms ----------------------------------------------
    //
    // These work in place without building the elementary matrix. Exact zero
    // angles and translation components and unit scale factors are skipped.

    /// this ← T(tx, ty, tz)·this.
    void leftTranslate(T tx, T ty, T tz);
    /// this ← this·T(tx, ty, tz).
    void rightTranslate(T tx, T ty, T tz);

    /// this ← R_axis(angle)·this. Angles within 1e-7 of a multiple of π/2
    /// between -3π/2 and 3π/2 use exact cosine and sine. An angle of exactly 0,
    /// or an axis other than 0, 1, 2, changes nothing.
    void leftRotate(T angle, axis a);
    /// this ← this·R_axis(angle); the same angle treatment as leftRotate.
    void rightRotate(T angle, axis a);
    /// this ← R(order)·this, as three single-axis rotations. An order outside
    /// 0..5 changes nothing.
    void leftRotate(T x, T y, T z, RotationOrder order);
    /// this ← this·R(order), as three single-axis rotations. An order outside
    /// 0..5 changes nothing.
    void rightRotate(T x, T y, T z, RotationOrder order);
    /// this ← R(q)·this, with R(q) the rotation matrix of the quaternion.
    void leftRotate(const KWQuat<T>& q);
    /// this ← this·R(q).
    void rightRotate(const KWQuat<T>& q);

    /// this ← this·S(sx, sy, sz): columns 0, 1, 2 multiplied by sx, sy, sz.
    void rightScale(T sx, T sy, T sz);

    /// this ← this·H(a, b) with H the identity except (0,1) = tan a and
    /// (1,0) = tan b. Each angle is folded into [0, π]; within 0.3 degrees of
    /// π/2 it is held at 89.7 degrees, so the factor stays finite.
    void rightShear(T a, T b);
    /// this ← H(a, b)·this, with H and the angle treatment of rightShear:
    /// row 0 gains tan a times row 1, row 1 gains tan b times row 0.
    void leftShear(T a, T b);

    // --- Composition and decomposition ---------------------------------------

    /// this ← the transform composed, in transform order `order`, of the
    /// translation, the Euler rotation in `rotOrder`, the shear angles and the
    /// scale; then the upper-left 3x3 is conjugated with the pixel aspect
    /// ratio (A·M3·A⁻¹ with A = diag(1/a, 1, 1)) and the pivot is applied
    /// (this ← this·T(−pivot)). A transform order outside 0..5 composes no
    /// factor, leaving the pivot translation alone.
    void setTransformation(T tx, T ty, T tz,
                           T rx, T ry, T rz,
                           T sx, T sy, T sz,
                           T shearX, T shearY,
                           T px, T py, T pz,
                           T pixelAspectRatio,
                           TransformOrder order,
                           RotationOrder rotOrder);

    /// As above with the rotation given by a quaternion.
    void setTransformation(T tx, T ty, T tz,
                           const KWQuat<T>& q,
                           T sx, T sy, T sz,
                           T shearX, T shearY,
                           T px, T py, T pz,
                           T pixelAspectRatio,
                           TransformOrder order);

    /// Decomposes this (divided by its element (3,3); the projective terms are
    /// ignored) into translation, scale, the shears of the third row and a
    /// rotation matrix: M3 = diag(scale)·K·Rot with K unit lower triangular.
    /// rot must be the identity on entry; its upper-left 3x3 receives Rot.
    /// The Euler angles of params are not written. Returns false, leaving
    /// params and rot untouched, when element (3,3) is 0 or the upper-left
    /// 3x3 is singular.
    bool getPartialTransformation(KWMatrix44Parameters<T>& params, KWMatrix44Tmpl& rot) const;

    /// getPartialTransformation plus the Euler angles in params.rotationOrder
    /// (middle angle in [−π/2, π/2], the others in (−π, π]).
    /// Throws KWAssertionException ("bad rotOrder") for an order outside 0..5.
    bool getTransformation(KWMatrix44Parameters<T>& params) const;

    /// getPartialTransformation plus the rotation as a quaternion with w ≥ 0;
    /// the Euler angles of params are not written. Returns false, leaving params
    /// and q untouched, when the decomposition fails.
    bool getTransformation(KWMatrix44Parameters<T>& params, KWQuat<T>& q) const;

    /// Makes the columns of the upper-left 3x3 orthonormal (modified
    /// Gram-Schmidt) and zeroes (3,0), (3,1), (3,2). The translation column and
    /// (3,3) are unchanged.
    void orthoNormalize();

private:
    // A matrix whose elements are written next (the products).
    enum Uninitialized { kUninitialized };
    explicit KWMatrix44Tmpl(Uninitialized) {}

    T _m[16];
};

extern template class KW_EXPORT KWMatrix44Tmpl<double>;
extern template class KW_EXPORT KWMatrix44Tmpl<float>;

/// out ← the affine matrix that agrees with the projective map of m to first
/// order at `point`: with f(p) the projected image of p and J its Jacobian at
/// point (m.jacobianPost), out·p = f(point) + J·(p − point). Returns false,
/// leaving out unchanged, when m sends the point to w = 0 (or NaN).
template <class T>
KW_EXPORT bool perspectiveToAffine(const KWMatrix44Tmpl<T>& m, const KWVector3<T>& point, KWMatrix44Tmpl<T>& out);

namespace KWMath {
/// Whether a and b act alike on the plane z = 0: true when the nine elements
/// of rows and columns 0, 1 and 3 agree within 1e-7, or agree within 1e-7
/// after both nine-element parts are scaled to unit length (b's with the sign
/// of the dot product of the two), or both parts have a length within 1e-7
/// of zero.
template <class T>
KW_EXPORT bool equivalent2D(const KWMatrix44Tmpl<T>& a, const KWMatrix44Tmpl<T>& b);
/// The matrix that moves every point by (x, y, z).
inline KWMatrix44Tmpl<double> translation(double x, double y, double z = 0.0)
{
    KWMatrix44Tmpl<double> m;
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}
} // namespace KWMath

// ---- Decompositions of plane maps into scale, rotation and translation ----
// Each reads the 2-D part of m (rows and columns 0, 1 and 3) after dividing
// by m(3, 3) (1 is used when that is 0); the perspective terms m(3, 0) and
// m(3, 1) are ignored. Scales are the lengths of the first two columns.

/// scale ← (|column 0|, |column 1|, 1), translate ← (m03, m13, m23) / m33.
template <class T>
KW_EXPORT void getScaleTranslate(const KWMatrix44Tmpl<T>& m, KWVector3<T>& scale, KWVector3<T>& translate);
/// The local scale of the projective map m at the point v: the lengths of
/// the derivatives of the projected (x/w, y/w) along x, y and z. A point
/// that m sends to w = 0 has scale (0, 0, 0).
template <class T>
KW_EXPORT KWVector3<T> getScale(const KWMatrix44Tmpl<T>& m, const KWVector3<T>& v);
/// As getScaleTranslate, with a negative scale component for an axis whose
/// diagonal element is negative (a mirrored axis).
template <class T>
KW_EXPORT void getScaleTranslateFlip(const KWMatrix44Tmpl<T>& m, KWVector3<T>& scale, KWVector3<T>& translate);
/// As getScaleTranslate, plus the angle (radians) of the rotation about z
/// that turns the x axis onto column 0; a map with a negative determinant
/// gets a negative y scale.
template <class T>
KW_EXPORT void getScaleTranslateRotate(const KWMatrix44Tmpl<T>& m, KWVector3<T>& scale, KWVector3<T>& translate,
                                       T& angle);

/// Reports a decomposition (getTransformation) that failed: when ok is false,
/// writes "File FILE, line LINE: getTransformation failed" (FILE without its
/// folders) to standard error under the console lock. Returns ok.
KW_EXPORT bool _kwCheckGetTransformation(bool ok, const char* file, int line);
