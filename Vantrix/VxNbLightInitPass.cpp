/*
 * Supplies a constant colour, alpha included, as a starting layer with an infinite domain.
 */
#include <Vantrix/VxNbLightInitPass.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBOptions.h>

#include <algorithm>
#include <cmath>

VxNbLightInitPass::VxNbLightInitPass(const KWWorkingColorVector& color)
{
    SetParameter(0, color[0], color[1], color[2], color[3]);
}

VxNbLightInitPass::~VxNbLightInitPass() = default;

NBRect VxNbLightInitPass::GetDOD(NBRenderer*, int, NBRect) { return NBRectInfinite(); }

// An empty region means no input pixels are requested.
NBRect VxNbLightInitPass::GetROI(NBRenderer*, int, NBRect) { return NBRectNull(); }
