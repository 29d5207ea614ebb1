/*
 * Limits the gradient mix to real image domains by asking the renderer for the domains of the
 * connected inputs.
 */
#include <Vantrix/VxNbGradientMix.h>

#include <nimbrel/core/NBRenderer.h>

VxNbGradientMix::VxNbGradientMix() = default;

VxNbGradientMix::~VxNbGradientMix() = default;

NBRect VxNbGradientMix::GetDOD(NBRenderer* renderer, int, NBRect)
{
    if (!renderer)
        return NBRectNull();
    return NBRectUnion(renderer->GetDOD(GetInput(0)), renderer->GetDOD(GetInput(1)));
}

NBRect VxNbGradientMix::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    if (!renderer || input < 0 || input > 2)
        return NBRectNull();
    const NBRect domain = renderer->GetDOD(GetInput(input));
    // The ramp is read at computed coordinates, so the output area does not tell which of its
    // texels are needed.
    return input == 2 ? domain : NBRectIntersection(rect, domain);
}
