#include <Vantrix/VxNbEdgeMix.h>

#include <nimbrel/core/NBRenderer.h>

namespace {

NBRect edgeMixDomain(NBRenderer* renderer, NBNode& node, int i)
{
    NBNode* in = node.GetInput(i);
    return in && renderer ? renderer->GetDOD(in) : NBRectNull();
}

} // namespace

VxNbEdgeMix::VxNbEdgeMix() = default;
VxNbEdgeMix::~VxNbEdgeMix() = default;

// The rectangle given for input 0 is its domain.
NBRect VxNbEdgeMix::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    return NBRectUnion(edgeMixDomain(renderer, *this, 1), NBRectIntersection(rect, edgeMixDomain(renderer, *this, 2)));
}

NBRect VxNbEdgeMix::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    switch (input) {
    case 0:
        return NBRectIntersection(rect, edgeMixDomain(renderer, *this, 2));
    case 1:
    case 2:
        // The coverage is read wherever the background is: where the
        // foreground is not defined it cuts the background away.
        return rect;
    default:
        return NBRectNull();
    }
}
