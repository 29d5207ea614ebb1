#pragma once

#include <Vantrix/VxNbLightAmbient.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KWWorkingColorVector.h>

#include <nimbrel/core/NBRef.h>

/// A directional light on a plane: its contribution is the same at every
/// pixel, so it is computed once here (in double precision) and added as an
/// ambient colour. `toLight` and `half` are used as given.
class VX_EXPORT VxNbLightDirectional : public VxNbLightAmbient {
public:
    VxNbLightDirectional(const NBRef<NBNode>& input, const KWVector3<double>& toLight, const KWVector3<double>& half,
                         const KWWorkingColorVector& color, const KWWorkingColorVector& specularColor, double shininess,
                         const KWVector3<double>& normal);
    /// The colour the constructor computes: colour·N·L + (colour∘specular)·spec.
    static KWWorkingColorVector contribution(const KWVector3<double>& toLight, const KWVector3<double>& half,
                                             const KWWorkingColorVector& color,
                                             const KWWorkingColorVector& specularColor, double shininess,
                                             const KWVector3<double>& normal);
    ~VxNbLightDirectional() override;
};
