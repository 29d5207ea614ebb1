#pragma once

#include <cstdint>

/// The order in which three Euler rotations are applied to a point. The name
/// lists the axes in the order of application; the composite matrix has the
/// first-applied rotation on the right (XYZ is Rz·Ry·Rx).
///
/// The underlying type is fixed so that a value read from outside (a file, a
/// host) that lies outside the list is still a valid value; the operations
/// that take an order say what they do with such a value.
enum RotationOrder : int32_t {
    kRotationOrderXYZ = 0, ///< Rz·Ry·Rx
    kRotationOrderXZY = 1, ///< Ry·Rz·Rx
    kRotationOrderYXZ = 2, ///< Rz·Rx·Ry
    kRotationOrderYZX = 3, ///< Rx·Rz·Ry
    kRotationOrderZXY = 4, ///< Ry·Rx·Rz; the order every scene node uses
    kRotationOrderZYX = 5, ///< Rx·Ry·Rz
};

/// The order in which translation T, rotation R and scale-with-shear (H·S:
/// scale first, then shear) are composed. The name lists the steps in the
/// order a point goes through them.
enum TransformOrder : int32_t {
    kScaleRotateTranslate = 0, ///< T·R·H·S
    kRotateScaleTranslate = 1, ///< T·H·S·R
    kScaleTranslateRotate = 2, ///< R·T·H·S
    kTranslateScaleRotate = 3, ///< R·H·S·T
    kRotateTranslateScale = 4, ///< H·S·T·R
    kTranslateRotateScale = 5, ///< H·S·R·T
};

/// The result record of a transform decomposition (and, for the rotation
/// order, its input). A plain value.
template <class T>
struct KWMatrix44Parameters {
    T translationX = 0;
    T translationY = 0;
    T translationZ = 0;
    /// Scale factors; all three are negative for a mirroring matrix.
    T scaleX = 1;
    T scaleY = 1;
    T scaleZ = 1;
    /// Input: the order in which the Euler angles are wanted.
    RotationOrder rotationOrder = kRotationOrderXYZ;
    /// Euler angles in radians.
    T rotationX = 0;
    T rotationY = 0;
    T rotationZ = 0;
    /// The shear of the third row of the upper-left 3x3 against the first and
    /// the second row. These are not the shear angles of a composition.
    T shearXZ = 0;
    T shearYZ = 0;
};
