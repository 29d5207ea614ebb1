/*
 * Bounds a mask that replaces what came before, so only input 0 is asked for its domain or given a
 * region.
 */
#include <Talvex/RenderEngine/NbMaskCompReplace.h>

#include <Talvex/RenderEngine/Nodes/QVMaskCoverage.h>

#include <nimbrel/core/NBRenderer.h>

NbMaskCompReplace::NbMaskCompReplace() = default;

NbMaskCompReplace::~NbMaskCompReplace() = default;

NBRect NbMaskCompReplace::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    NBNode* first = renderer ? renderer->GetInput(this, 0) : nullptr;
    const NBRect d0 = first ? renderer->GetDOD(first) : rect;
    const NBVec4f& p = ProgramSlot(1);
    // Inversion is tested first: even at zero opacity an inverted mask has an unbounded domain.
    if (qvMaskInverted(p))
        return NBRectInfinite();
    return qvMaskZeroOpacity(p) ? NBRectNull() : d0;
}

NBRect NbMaskCompReplace::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input >= 0 && input <= 0 ? rect : NBRectNull();
}
