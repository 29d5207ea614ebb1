/*
 * Narrows the gradient blend's domain to the overlap of its two input nodes' domains; the
 * multiplication itself is inherited.
 */
#include <Contourkit/HRotoshapeGradientBlend.h>

#include <nimbrel/core/NBRenderer.h>

#include <algorithm>

HRotoshapeGradientBlend::HRotoshapeGradientBlend() = default;

HRotoshapeGradientBlend::~HRotoshapeGradientBlend() = default;

NBRect HRotoshapeGradientBlend::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0 && input != 1)
        return NBRectNull();
    // The inputs' domains can only be asked of a renderer, so without one the given rectangle
    // stands.
    if (!renderer)
        return rect;
    NBNode* fill = GetInput(0);
    NBNode* gradient = GetInput(1);
    if (!fill || !gradient)
        return NBRectNull();
    return NBRectIntersection(renderer->GetDOD(fill), renderer->GetDOD(gradient));
}
