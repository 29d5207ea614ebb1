#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxAttributesPerRenderInstance.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxDepthPeelInfo.h>
#include <Vantrix/VxLightSet.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWVector2.h>

#include <vector>

class VxMaterialFilter;

/// The solid renderer's drawing context: the object's matrices, the lights
/// in force, the clip planes, the depth-peel state and the material filters.
/// Materials build their programs from it and cache them under its hash.
/// Geometry reads the current transform of what it draws (a mesh reverses
/// its front-face winding when the determinant is negative).
class VX_EXPORT VxContext {
public:
    VxContext();
    ~VxContext();

    /// Everything of the context that changes a built program: per light its
    /// solid-scene ID, type, whether it casts a shadow, its uniform-softness
    /// flag and whether it is soft; the clip-plane count; the peel state;
    /// the single-material flag; the material filters; whether per-object
    /// attributes are on. Matrices and colours stay out (they are uniforms).
    KWHash128 getHash() const;
    int getClipPlaneCount() const { return clipSet.count(); }

    /// The current transform of the geometry being drawn; the identity when
    /// the context is made.
    KWMatrix44Tmpl<double> transform;
    KWMatrix44Tmpl<double> placementMatrix;
    KWMatrix44Tmpl<double> placementBoundsMatrix;
    KWVector2<double> placementJitterX{0, 0};
    KWVector2<double> placementJitterY{0, 0};
    KWVector2<double> placementJitterZ{0, 0};
    std::int32_t index = 0;
    VxLightSet lightSet;
    VxClipSet clipSet;
    std::vector<KWPtr<VxMaterialFilter>> materialFilters;
    VxDepthPeelInfo depthPeel;
    bool singleMaterial = false;
    /// Its enabled byte is `usePerObjectColor`.
    VxAttributesPerRenderInstance perInstance;

    bool usePerObjectColor() const { return perInstance.flag0; }
};
