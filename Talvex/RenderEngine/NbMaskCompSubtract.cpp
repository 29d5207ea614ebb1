/*
 * Bounds the subtraction of a mask from coverage, using the mask's domain only when it is
 * inverted.
 */
#include <Talvex/RenderEngine/NbMaskCompSubtract.h>

#include <Talvex/RenderEngine/Nodes/QVMaskCoverage.h>

#include <nimbrel/core/NBRenderer.h>

NbMaskCompSubtract::NbMaskCompSubtract() = default;

NbMaskCompSubtract::~NbMaskCompSubtract() = default;

NBRect NbMaskCompSubtract::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    NBNode* first = renderer ? renderer->GetInput(this, 0) : nullptr;
    const NBRect d0 = first ? renderer->GetDOD(first) : rect;
    NBNode* second = renderer ? renderer->GetInput(this, 1) : nullptr;
    const NBRect d1 = second ? renderer->GetDOD(second) : NBRectNull();
    const NBVec4f& p = ProgramSlot(1);
    // Without inversion the mask's extent does not matter and the second input's domain is the
    // answer, null when that input is unconnected.
    if (NBRectIsNull(d0) || !qvMaskInverted(p))
        return d1;
    // With both null cases handled, the union gets two real rectangles.
    if (NBRectIsNull(d1))
        return d0;
    return NBRectUnion(d0, d1);
}

NBRect NbMaskCompSubtract::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input >= 0 && input <= 1 ? rect : NBRectNull();
}
