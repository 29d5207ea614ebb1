#pragma once

#include <Vantrix/VxNbProgramSpotLightStencil.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <nimbrel/core/NBRef.h>

/// Cuts an image (a light's shadow on an unlit layer) to a spot light's cone
/// where it falls on the layer from the front. Angles in radians, kept as
/// single-precision cosines.
class VX_EXPORT VxNbSpotLightStencil : public VxNbProgramSpotLightStencil {
public:
    VxNbSpotLightStencil(const NBRef<NBNode>& input, const KWVector3<double>& position,
                         const KWVector3<double>& direction, const KWVector3<double>& normal, float innerAngle,
                         float outerAngle, const KWMatrix44Tmpl<double>& screenToLocal);
    ~VxNbSpotLightStencil() override;
};
