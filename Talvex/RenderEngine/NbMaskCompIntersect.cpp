/*
 * Bounds the intersection of two inputs, so that areas where the result must be zero need not be
 * rendered.
 */
#include <Talvex/RenderEngine/NbMaskCompIntersect.h>

#include <Talvex/RenderEngine/Nodes/QVMaskCoverage.h>

#include <nimbrel/core/NBRenderer.h>

NbMaskCompIntersect::NbMaskCompIntersect() = default;

NbMaskCompIntersect::~NbMaskCompIntersect() = default;

NBRect NbMaskCompIntersect::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    NBNode* first = renderer ? renderer->GetInput(this, 0) : nullptr;
    const NBRect d0 = first ? renderer->GetDOD(first) : rect;
    NBNode* second = renderer ? renderer->GetInput(this, 1) : nullptr;
    // An unconnected second input counts as empty, while a missing first one falls back to the
    // caller's rectangle.
    const NBRect d1 = second ? renderer->GetDOD(second) : NBRectNull();
    const NBVec4f& p = ProgramSlot(1);
    // Tested before opacity, so an inverted mask at zero opacity still answers d1.
    if (qvMaskInverted(p))
        return d1;
    if (qvMaskZeroOpacity(p))
        return NBRectNull();
    return NBRectIntersection(d0, d1);
}

NBRect NbMaskCompIntersect::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input >= 0 && input <= 1 ? rect : NBRectNull();
}
