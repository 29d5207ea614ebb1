#pragma once

#include <Vantrix/VxNbLightProgramSpotSurfaceDiffuse.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KWWorkingColorVector.h>

#include <nimbrel/core/NBRef.h>

/// A spot light without a specular term, lighting the plane of the layer.
/// The eye is kept as parameter 3 and not used.
class VX_EXPORT VxNbLightSpotSurfaceDiffuse : public VxNbLightProgramSpotSurfaceDiffuse {
public:
    VxNbLightSpotSurfaceDiffuse(const NBRef<NBNode>& input, const KWVector3<double>& position, const KWVector3<double>& direction,
                                const KWWorkingColorVector& color, const KWVector3<double>& normal, const KWVector4<double>& eye,
                                const KWVector3<double>& attenuation, float startDistance, float innerAngle, float outerAngle,
                                float exponent, const KWMatrix44Tmpl<double>& screenToLocal);
    int setScreenToLocal(const KWMatrix44Tmpl<double>& m);
    ~VxNbLightSpotSurfaceDiffuse() override;

    NBFormat IntermediateFormat(NBFormat format) override;
};
