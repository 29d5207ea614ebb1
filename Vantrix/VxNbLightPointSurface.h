#pragma once

#include <Vantrix/VxNbLightProgramPointSurface.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KWWorkingColorVector.h>

#include <nimbrel/core/NBRef.h>

/// A point light with a specular term, lighting the plane of the layer.
class VX_EXPORT VxNbLightPointSurface : public VxNbLightProgramPointSurface {
public:
    VxNbLightPointSurface(const NBRef<NBNode>& input, const KWVector3<double>& position, const KWWorkingColorVector& color,
                          const KWWorkingColorVector& specularColor, float shininess, const KWVector3<double>& normal,
                          const KWVector4<double>& eye, const KWVector3<double>& attenuation, float startDistance,
                          const KWMatrix44Tmpl<double>& screenToLocal);
    /// The four matrix parameters; the sum of their SetParameter results.
    int setScreenToLocal(const KWMatrix44Tmpl<double>& m);
    ~VxNbLightPointSurface() override;

    NBFormat IntermediateFormat(NBFormat format) override;
};
