/*
 * Holds two images for the inherited maximum and steps aside when one of them has nothing to add.
 */
#include <Vantrix/VxNbMaxBlend.h>

#include <nimbrel/core/NBRenderer.h>

VxNbMaxBlend::VxNbMaxBlend(const NBRef<NBNode>& a, const NBRef<NBNode>& b)
{
    SetInput(0, a);
    SetInput(1, b);
}

VxNbMaxBlend::~VxNbMaxBlend() = default;

NBNode* VxNbMaxBlend::GetOutput(NBRenderer* renderer)
{
    if (!renderer)
        return this;
    NBNode* a = GetInput(0);
    NBNode* b = GetInput(1);
    // With both inputs missing this returns null, since b goes out unchecked.
    if (!a || NBRectIsNull(renderer->GetDOD(a)))
        return b;
    if (!b || NBRectIsNull(renderer->GetDOD(b)))
        return a;
    return this;
}
