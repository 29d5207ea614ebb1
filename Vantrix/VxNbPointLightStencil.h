#pragma once

#include <Vantrix/VxNbProgramPointLightStencil.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <nimbrel/core/NBRef.h>

/// Cuts an image (a light's shadow on an unlit layer) to where a point light
/// falls on the layer from the front.
class VX_EXPORT VxNbPointLightStencil : public VxNbProgramPointLightStencil {
public:
    VxNbPointLightStencil(const NBRef<NBNode>& input, const KWVector3<double>& position,
                          const KWVector3<double>& normal, const KWMatrix44Tmpl<double>& screenToLocal);
    ~VxNbPointLightStencil() override;
};
