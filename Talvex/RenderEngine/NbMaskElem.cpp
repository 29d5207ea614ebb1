/*
 * Limits the masked picture's domain to where the domains of both inputs overlap, since a product
 * is zero wherever either factor is.
 */
#include <Talvex/RenderEngine/NbMaskElem.h>

#include <nimbrel/core/NBRenderer.h>

NbMaskElem::NbMaskElem() = default;

NbMaskElem::~NbMaskElem() = default;

NBRect NbMaskElem::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    NBNode* first = renderer ? renderer->GetInput(this, 0) : nullptr;
    // Without a first input the caller's rectangle stands in for the picture's domain.
    const NBRect d0 = first ? renderer->GetDOD(first) : rect;
    NBNode* second = renderer ? renderer->GetInput(this, 1) : nullptr;
    const NBRect d1 = second ? renderer->GetDOD(second) : NBRectNull();
    return NBRectIsNull(d1) ? NBRectNull() : NBRectIntersection(d0, d1);
}

NBRect NbMaskElem::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input >= 0 && input <= 1 ? rect : NBRectNull();
}
