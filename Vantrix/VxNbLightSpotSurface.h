#pragma once

#include <Vantrix/VxNbLightProgramSpotSurface.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KWWorkingColorVector.h>

#include <nimbrel/core/NBRef.h>

/// A spot light with a specular term, lighting the plane of the layer.
/// `direction` is the way the light shines; the angles are radians and are
/// kept as single-precision cosines.
class VX_EXPORT VxNbLightSpotSurface : public VxNbLightProgramSpotSurface {
public:
    VxNbLightSpotSurface(const NBRef<NBNode>& input, const KWVector3<double>& position, const KWVector3<double>& direction,
                         const KWWorkingColorVector& color, const KWWorkingColorVector& specularColor, float shininess,
                         const KWVector3<double>& normal, const KWVector4<double>& eye, const KWVector3<double>& attenuation,
                         float startDistance, float innerAngle, float outerAngle, float exponent,
                         const KWMatrix44Tmpl<double>& screenToLocal);
    int setScreenToLocal(const KWMatrix44Tmpl<double>& m);
    ~VxNbLightSpotSurface() override;

    NBFormat IntermediateFormat(NBFormat format) override;
};
