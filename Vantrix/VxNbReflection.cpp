/*
 * Keeps the reflection inside the layer by asking the renderer for input 0's domain on each query.
 * Without a renderer or an input 0 that domain is null, so input 1 adds no area of its own.
 */
#include <Vantrix/VxNbReflection.h>

#include <nimbrel/core/NBRenderer.h>

VxNbReflection::VxNbReflection() = default;
VxNbReflection::~VxNbReflection() = default;

NBRect VxNbReflection::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input == 0)
        return rect;
    if (input == 1)
        return renderer && GetInput(0) ? renderer->GetDOD(GetInput(0)) : NBRectNull();
    return NBRectNull();
}

NBRect VxNbReflection::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    if (input < 0 || input > 1)
        return NBRectNull();
    const NBRect own = renderer && GetInput(0) ? renderer->GetDOD(GetInput(0)) : NBRectNull();
    return NBRectIntersection(rect, own);
}
