/*
 * Combines the three inputs' domains so that the background is never cropped, while foreground and
 * coverage limit each other.
 */
#include <Vantrix/VxNbDepthEdgeMix.h>

#include <nimbrel/core/NBRenderer.h>

namespace {

NBRect dem_domain(NBRenderer* renderer, NBNode& node, int i)
{
    NBNode* in = node.GetInput(i);
    return in && renderer ? renderer->GetDOD(in) : NBRectNull();
}

} // namespace

VxNbDepthEdgeMix::VxNbDepthEdgeMix() = default;
VxNbDepthEdgeMix::~VxNbDepthEdgeMix() = default;

NBRect VxNbDepthEdgeMix::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input < 0 || input > 2)
        return NBRectNull();
    NBRect d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = i == input ? rect : dem_domain(renderer, *this, i);
    // Along one axis, with input 1 on 0 to 10, input 0 on 5 to 20 and input 2 on 8 to 30, the
    // result spans 0 to 20.
    return NBRectUnion(d[1], NBRectIntersection(d[0], d[2]));
}

NBRect VxNbDepthEdgeMix::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    switch (input) {
    case 0:
        return NBRectIntersection(rect, dem_domain(renderer, *this, 2));
    case 1:
        return rect;
    case 2:
        return NBRectIntersection(rect, dem_domain(renderer, *this, 0));
    default:
        return NBRectNull();
    }
}
