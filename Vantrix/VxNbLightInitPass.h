#pragma once

#include <Vantrix/VxNbLightProgramInitPass.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KWWorkingColorVector.h>

#include <nimbrel/core/NBRef.h>

/// The start of a light accumulation: the colour at every pixel asked of
/// it, over an infinite domain; it needs nothing of any input.
class VX_EXPORT VxNbLightInitPass : public VxNbLightProgramInitPass {
public:
    explicit VxNbLightInitPass(const KWWorkingColorVector& color);
    ~VxNbLightInitPass() override;

    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
