#include <Vantrix/VxNbMix.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/region/NBRect.h>

VxNbMix::VxNbMix() = default;

VxNbMix::~VxNbMix() = default;

NBRect VxNbMix::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    // Called per input with that input's domain; the renderer unites them.
    switch (input) {
    case 0:
        return rect;
    case 1:
        return renderer ? NBRectIntersection(rect, renderer->GetDOD(GetInput(2))) : rect;
    default:
        return NBRectNull();
    }
}

NBRect VxNbMix::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    if (input == 2)
        return rect;
    if (input < 0 || input > 2)
        return NBRectNull();
    if (!renderer)
        return rect;
    return NBRectIntersection(rect, NBRectUnion(renderer->GetDOD(GetInput(0)), renderer->GetDOD(GetInput(1))));
}
