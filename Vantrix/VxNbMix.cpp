/*
 * Works out the areas for a masked mix of two images from the domains the renderer reports for
 * them.
 */
#include <Vantrix/VxNbMix.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/region/NBRect.h>

VxNbMix::VxNbMix() = default;

VxNbMix::~VxNbMix() = default;

NBRect VxNbMix::GetDOD(NBRenderer* renderer, int, NBRect rect)
{
    // Whatever the input: the union of the two images' domains.
    if (!renderer)
        return rect;
    return NBRectUnion(renderer->GetDOD(GetInput(0)), renderer->GetDOD(GetInput(1)));
}

NBRect VxNbMix::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    // The mask is answered before the renderer check, as its area needs no domain.
    if (input == 2)
        return rect;
    if (input < 0 || input > 2)
        return NBRectNull();
    if (!renderer)
        return rect;
    // For an area spanning 0 to 100 and a union spanning 20 to 60, 20 to 60 is asked.
    return NBRectIntersection(rect, NBRectUnion(renderer->GetDOD(GetInput(0)), renderer->GetDOD(GetInput(1))));
}
