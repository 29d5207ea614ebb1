#pragma once

#include <Vantrix/VxNbLightProgramPointSurfaceDiffuse.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KWWorkingColorVector.h>

#include <nimbrel/core/NBRef.h>

/// A point light without a specular term, lighting the plane of the layer.
/// The eye is accepted and not used.
class VX_EXPORT VxNbLightPointSurfaceDiffuse : public VxNbLightProgramPointSurfaceDiffuse {
public:
    VxNbLightPointSurfaceDiffuse(const NBRef<NBNode>& input, const KWVector3<double>& position,
                                 const KWWorkingColorVector& color, const KWVector3<double>& normal,
                                 const KWVector4<double>& eye, const KWVector3<double>& attenuation, float startDistance,
                                 const KWMatrix44Tmpl<double>& screenToLocal);
    int setScreenToLocal(const KWMatrix44Tmpl<double>& m);
    ~VxNbLightPointSurfaceDiffuse() override;

    NBFormat IntermediateFormat(NBFormat format) override;
};
