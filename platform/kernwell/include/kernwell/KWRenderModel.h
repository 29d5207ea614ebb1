#pragma once

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KernwellExport.h>

/// How a render treats colour: a type, the working colour space, its linear
/// counterpart and the blending gamma. Each scene holds one; copies are cheap
/// (the colour spaces are shared).
///
/// Type 0, the default, works in linear Rec. 709 and leaves the choice of the
/// working space to the scene's working gamut. Type 1 carries its own working
/// space (given at construction, sRGB when none is given); scenes of type 1
/// render in it. Other types (from newer files) keep their number and behave
/// like type 0.
class KW_EXPORT KWRenderModel {
public:
    explicit KWRenderModel(int type = 0);
    /// A render model with an explicit working space; its linear counterpart
    /// is the linear space of the same primaries when the cache has one, else
    /// linear Rec. 709.
    KWRenderModel(int type, const KWColorSpaceHandle& workingColorSpace, float blendingGamma);

    int getType() const { return _type; }
    const KWColorSpaceHandle& getWorkingColorSpace() const { return _workingColorSpace; }
    const KWColorSpaceHandle& getLinearWorkingColorSpace() const { return _linearWorkingColorSpace; }
    float getBlendingGamma() const { return _blendingGamma; }

    /// The blending gamma of a render model made without one: 1, blending in
    /// linear light.
    static float getDefaultBlendingGamma();

private:
    int _type;
    // Declared in this order so that destruction releases the linear space
    // first and then the working space.
    KWColorSpaceHandle _workingColorSpace;
    KWColorSpaceHandle _linearWorkingColorSpace;
    float _blendingGamma;
};

/// The render model of a scene that names none: type 0, linear Rec. 709,
/// blending gamma 1. One shared instance, made on first use.
KW_EXPORT const KWRenderModel& KWGetDefaultRenderModel();
