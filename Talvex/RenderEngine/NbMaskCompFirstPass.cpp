/*
 * Bounds the first mask pass from its single input and the mode, inversion and opacity in program
 * slot 1.
 */
#include <Talvex/RenderEngine/NbMaskCompFirstPass.h>

#include <Talvex/RenderEngine/Nodes/QVMaskCoverage.h>

#include <nimbrel/core/NBRenderer.h>

NbMaskCompFirstPass::NbMaskCompFirstPass() = default;

NbMaskCompFirstPass::~NbMaskCompFirstPass() = default;

NBRect NbMaskCompFirstPass::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    NBNode* first = renderer ? renderer->GetInput(this, 0) : nullptr;
    const NBRect d0 = first ? renderer->GetDOD(first) : rect;
    const NBVec4f& p = ProgramSlot(1);
    // Adding 0.5 before truncation rounds to the nearest mode: 2.6 gives 3, and 3.5 gives 4, which
    // is turned down below.
    const int mode = static_cast<int>(p.z + 0.5f);
    if (mode < 0 || mode > 3)
        return NBRectNull();
    // Mode 1 swaps the roles of inversion and ignores opacity.
    if (mode == 1)
        return qvMaskInverted(p) ? d0 : NBRectInfinite();
    if (qvMaskInverted(p))
        return NBRectInfinite();
    return qvMaskZeroOpacity(p) ? NBRectNull() : d0;
}

NBRect NbMaskCompFirstPass::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input >= 0 && input <= 0 ? rect : NBRectNull();
}
