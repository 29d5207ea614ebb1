#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <vector>

class VxCamera;

// The geometry of transform nodes, apart from the nodes themselves: the local
// matrix built from channel values, its inverses, the total spin, the
// selection-rectangle test and the camera-space helpers. Matrices are 4x4,
// row-major, applied to column vectors.

/// The values of a node's transform channels at one time.
struct QVTransformComponents {
    KWVector3<double> position;
    /// Radians, applied z first, then x, then y.
    KWVector3<double> rotation;
    KWVector3<double> scale{1, 1, 1};
    /// Radians.
    KWVector2<double> shear;
    /// The local point that position places and about which rotation, shear
    /// and scale act.
    KWVector3<double> anchor;
};

/// Component-mask bits of a render state's transform set.
enum QVTransformMaskBits : std::uint16_t {
    kQVMaskAnchorX = 0x1,
    kQVMaskAnchorY = 0x2,
    kQVMaskAnchorZ = 0x4,
    kQVMaskRotationX = 0x8,
    kQVMaskRotationY = 0x10,
    kQVMaskRotationZ = 0x20,
    kQVMaskScaleX = 0x40,
    kQVMaskScaleY = 0x80,
    kQVMaskScaleZ = 0x100,
    kQVMaskShearX = 0x200,
    kQVMaskShearY = 0x400,
    kQVMaskPositionX = 0x800,
    kQVMaskPositionY = 0x1000,
    kQVMaskPositionZ = 0x2000,
    kQVMaskAll = 0x3fff,
};

/// Replaces every component whose mask bit is clear by 0 (a scale by 1).
/// With all fourteen bits set nothing changes.
QV_EXPORT void qvApplyComponentMask(QVTransformComponents& c, std::uint16_t mask);

/// The local matrix T(position) · D⁻¹ · Ry · Rx · Rz · H(shear) · S(scale) ·
/// D · T(−anchor), D = diag(a, 1, 1, 1), after the scale's x has been
/// multiplied by own / a and position components below 1e-7 in magnitude
/// have become 0. Angles within 1e-7 of a quarter turn use exact sines and
/// cosines; shear angles are held away from π/2 (at most 89.7 degrees).
/// a must not be 0.
QV_EXPORT KWMatrix44Tmpl<double> qvLocalTransformMatrix(const QVTransformComponents& c, double a, double own);

/// Inverts m in place. When m is singular its pseudo-inverse is taken
/// instead (singular values below 1e-4 count as zero) and the answer is
/// false; a matrix that merely scales by less than 1e-4 keeps its exact
/// inverse.
QV_EXPORT bool qvInvertTransform(KWMatrix44Tmpl<double>& m);

/// The inverse used to carry rays into a node: m's inverse, or when m is
/// singular the inverse of m with its z scale (element (2,2)) set to 0.1.
/// False, inv unchanged, when neither exists.
QV_EXPORT bool qvInvertForRay(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& inv);

/// The spin of a node whose own rotation (Euler angles) is own, under a
/// parent whose total spin is parent: parent + Rᵀ·own with R = Rz(parent.z) ·
/// Rx(parent.x) · Ry(parent.y). Quarter and half turns (within 1e-7) use
/// exact sines and cosines.
QV_EXPORT KWVector3<double> qvComposeSpin(const KWVector3<double>& parent, const KWVector3<double>& own);

/// Whether any of the twelve edges of box, projected by m (x and y divided
/// by w) onto the plane, meets rect. A box whose projection encloses rect
/// without an edge meeting it is not hit, and an empty box never is.
QV_EXPORT bool qvProjectedBoxEdgesMeetRect(const KWBox<double>& box, const KWMatrix44Tmpl<double>& m,
                                           const KWRect<double>& rect);

/// The world plane expressed in the space that m maps into the world: its
/// equation times m. A plane that m sends to infinity comes back unchanged.
QV_EXPORT KWPlane<double> qvPlaneToLocal(const KWPlane<double>& world, const KWMatrix44Tmpl<double>& m);

/// The closed outline points[0..count) as segments: segment i runs from
/// point i to point i + 1, the last back to point 0 (2·count points); every
/// entry of visible is true.
QV_EXPORT void qvCloseOutline(const KWVector2<double>* points, int count, KWVector2<double>* segments,
                              std::vector<bool>& visible);

/// The rotation that turns a node to face the camera, from the node's
/// inverse eye matrix: its upper-left 3x3 (after the division by element
/// (3,3)) made orthonormal, the third column's direction kept first, then the
/// second's. Without scale the result is exactly the rotation part.
QV_EXPORT KWMatrix44Tmpl<double> qvFaceProjectionMatrix(const KWMatrix44Tmpl<double>& invEye);

/// The matrix that maps world coordinates to film space (canvas pixels
/// centred on the origin) of a width × height canvas seen through the
/// camera. Without a camera a default camera with that filmback (taken in
/// single precision) and the given pixel aspect ratio is used. A camera that
/// fails gives the identity.
QV_EXPORT KWMatrix44Tmpl<double> qvWorldToFilmSpaceMatrix(const VxCamera* camera, double width, double height,
                                                          double pixelAspectRatio);
