#include <Vantrix/VxNbDepthEdge.h>

#include <nimbrel/core/NBRenderer.h>

namespace {

// The domain of input i of node as the renderer knows it (null without it).
NBRect de_domain(NBRenderer* renderer, NBNode& node, int i)
{
    NBNode* in = node.GetInput(i);
    return in && renderer ? renderer->GetDOD(in) : NBRectNull();
}

} // namespace

VxNbDepthEdge::VxNbDepthEdge() = default;
VxNbDepthEdge::~VxNbDepthEdge() = default;

NBRect VxNbDepthEdge::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input < 0 || input > 1)
        return NBRectNull();
    const NBRect other = de_domain(renderer, *this, 1 - input);
    return NBRectIntersection(rect, other);
}

NBRect VxNbDepthEdge::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    if (input < 0 || input > 1)
        return NBRectNull();
    return NBRectIntersection(rect, de_domain(renderer, *this, 1 - input));
}
