#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWShared.h>
#include <kernwell/KWVector3.h>

#include <nimbrel/region/NBRect.h>

#include <cstdint>

template <class T> class KWMatrix44Tmpl;

/// One computed depth-of-field extent: nearest and farthest depth, smallest
/// and largest blur radius.
class VX_EXPORT VxDofExtentBase {
public:
    float minDepth = -3.4028235e38f;
    float maxDepth = 3.4028235e38f;
    float minRadius = 0.0f;
    float maxRadius = 128.0f;

    /// Copies four floats, in the order of the fields.
    void set(const float* v);
};

/// An extent shared by the passes of one blur chain.
class VX_EXPORT VxDofExtent : public VxDofExtentBase, public KWShared {
public:
    VxDofExtent() = default;
    ~VxDofExtent() override;
};

/// A camera's depth-of-field settings as the blur nodes use them: the circle
/// of confusion of a depth, and the extent of a screen rectangle under a
/// screen-to-eye matrix. A plain value, copied bit for bit.
class VX_EXPORT VxDofInfo {
public:
    float aperture;          ///< radius at depth d: aperture / d times d's distance outside the focus range
    float focalDistanceNear; ///< near edge of the in-focus range
    float focalDistanceFar;  ///< far edge of the in-focus range
    float nearPlane;         ///< points not beyond it are left out of the extent
    float farPlane;          ///< points behind the camera count as being at it; caps the farthest depth
    float focalDistance;     ///< the camera's focus distance
    int32_t mode;            ///< carried along, not read
    bool directFetch;        ///< the solid renderer fetches its taps directly (true) or bilinearly
    NBRect rect;             ///< clip of every rectangle given to the extent
    int32_t depthMode;       ///< 0: distance from the eye; 1: |eye-space z|
    int32_t filter;
    int32_t filterShape;
    float filterSides;       ///< sides of the polygonal aperture
    VxDofExtentBase extent;  ///< limits applied by calcExtent

    VxDofInfo();

    /// Every field but `extent` back to its default.
    void init();

    /// max(near − d, d − far, 0) · aperture / d, with d raised to 1.
    float getCircleOfConfusionRadius(double depth) const;
    /// The radius of an eye-space point, its depth measured by `depthMode`.
    float radius(const KWVector3<double>& p) const;
    /// out: nearest depth, farthest depth, smallest radius, largest radius
    /// over the corners and centre of `r` (clipped to `rect`). out[0] and
    /// out[1] keep the caller's values when no point lies beyond the near
    /// plane.
    void calcExtent(const NBRect& r, const KWMatrix44Tmpl<double>& screenToEye, float* out) const;
    float calcMaxRadius(const NBRect& r, const KWMatrix44Tmpl<double>& screenToEye) const;

    /// The eight tap offsets (x, y pairs) of a separable blur pass: row
    /// pass / 2 of the tap table (passes past the table use its last row),
    /// horizontal for even passes, vertical for odd ones. `count` is not
    /// used: there are always eight.
    static void GetSampleOffsets(int pass, int count, float* out);
};
