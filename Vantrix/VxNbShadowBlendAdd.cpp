/*
 * Wires two shadows into the inherited blend and sets this node's flags before the base class
 * resolves the output.
 */
#include <Vantrix/VxNbShadowBlendAdd.h>

VxNbShadowBlendAdd::VxNbShadowBlendAdd(const NBRef<NBNode>& a, const NBRef<NBNode>& b)
{
    SetInput(0, a);
    SetInput(1, b);
}

VxNbShadowBlendAdd::~VxNbShadowBlendAdd() = default;

NBNode* VxNbShadowBlendAdd::GetOutput(NBRenderer* renderer)
{
    SetFlags(-1, 2);
    return NBBlend::GetOutput(renderer);
}
