#pragma once

#include <Vantrix/VxNbLightProgramAmbient.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KWWorkingColorVector.h>

#include <nimbrel/core/NBRef.h>

/// An ambient light: adds the colour's red, green and blue to the light so
/// far (input 0).
class VX_EXPORT VxNbLightAmbient : public VxNbLightProgramAmbient {
public:
    VxNbLightAmbient(const NBRef<NBNode>& input, const KWWorkingColorVector& color);
    /// Parameter 0 becomes (r, g, b, 0).
    void setColor(const KWWorkingColorVector& color);
    ~VxNbLightAmbient() override;

    NBFormat IntermediateFormat(NBFormat format) override;
};
