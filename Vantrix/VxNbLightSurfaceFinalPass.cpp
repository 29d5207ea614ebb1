/*
 * Joins surface and light as inputs 0 and 1, and limits the area of the result and of what is
 * asked from them.
 */
#include <Vantrix/VxNbLightSurfaceFinalPass.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBOptions.h>

#include <algorithm>
#include <cmath>

VxNbLightSurfaceFinalPass::VxNbLightSurfaceFinalPass(const NBRef<NBNode>& surface, const NBRef<NBNode>& light)
{
    SetInput(0, surface);
    SetInput(1, light);
}

VxNbLightSurfaceFinalPass::~VxNbLightSurfaceFinalPass() = default;

NBRect VxNbLightSurfaceFinalPass::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input == 0 ? rect : NBRectNull();
}

NBRect VxNbLightSurfaceFinalPass::GetROI(NBRenderer*, int input, NBRect rect)
{
    // Shade reads both inputs at the same pixel, so each is asked for the unchanged area.
    return input == 0 || input == 1 ? rect : NBRectNull();
}
