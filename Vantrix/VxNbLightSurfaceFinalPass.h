#pragma once

#include <Vantrix/VxNbLightProgramSurfaceFinalPass.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KWWorkingColorVector.h>

#include <nimbrel/core/NBRef.h>

/// Lights the layer's image (input 0) with the summed light (input 1). The
/// output is transparent wherever the layer is, so its domain is the
/// layer's: the light's own (often infinite) domain adds nothing to it.
class VX_EXPORT VxNbLightSurfaceFinalPass : public VxNbLightProgramSurfaceFinalPass {
public:
    VxNbLightSurfaceFinalPass(const NBRef<NBNode>& surface, const NBRef<NBNode>& light);
    ~VxNbLightSurfaceFinalPass() override;

    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
