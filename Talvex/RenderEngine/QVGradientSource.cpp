/*
 * Draws a linear gradient through its input by multiplying the two in a small node graph.
 * getNimbrel fetches the input in the requested colour space, inverts the agent's pixel transform
 * and hands both to applyGradient, which builds the ramp and joins it to the input. When no ramp
 * can be made, the input passes through unchanged.
 */
#include <Talvex/RenderEngine/QVGradientSource.h>

#include <Talvex/RenderEngine/Nodes/NbcMaskElem.h>
#include <Talvex/RenderEngine/QVGradient1D.h>

#include <Vantrix/VxAgent.h>

#include <nimbrel/region/NBRect.h>

namespace {

// The gradient times the input, over the input's domain (input 0).
class GradientOverInput : public NbcMaskElem {
public:
    // The ramp on input 1 reports a null domain, so it adds nothing beyond the domain of input 0.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override
    {
        return input == 0 ? NbcMaskElem::GetDOD(renderer, input, rect) : NBRectNull();
    }
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override
    {
        return NbcMaskElem::GetROI(renderer, input, rect);
    }
};

} // namespace

QVGradientSource::QVGradientSource() = default;

QVGradientSource::~QVGradientSource() = default;

KWPtr<VxImageSource> QVGradientSource::clone() const
{
    auto* copy = new QVGradientSource();
    copy->copyFrom(this);
    // The clone shares the gradient object instead of copying it. A field added to this class
    // needs its own line here.
    copy->start = start;
    copy->end = end;
    copy->gradient = gradient;
    copy->mode = mode;
    return KWPtr<VxImageSource>(copy);
}

int QVGradientSource::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> QVGradientSource::getNimbrel(VxAgent& agent)
{
    if (!input)
        return NBRef<NBNode>();
    const KWColorSpaceHandle space = agent.getRequestedColorSpace();
    NBRef<NBNode> in = agent.getNimbrelInColorSpace(input.get(), space);
    if (!in || !gradient)
        return in;
    // Output pixels to the input's plane.
    KWMatrix44Tmpl<double> toObject;
    // The ramp is evaluated at output pixels, hence the inverse: under a transform that doubles
    // sizes, pixel 100 reads the gradient at 50. Without an invertible transform the plain input
    // is returned.
    if (!agent.pixelTransform || !toObject.planarInverseZ(*agent.pixelTransform, 0.0))
        return in;
    return applyGradient(in, toObject, gradient.get(), start, end, space);
}

NBRef<NBNode> QVGradientSource::applyGradient(const NBRef<NBNode>& node, const KWMatrix44Tmpl<double>& pixelToObject,
                                              QVGradient1D* gradient, const KWVector2<double>& start,
                                              const KWVector2<double>& end, const KWColorSpaceHandle& space)
{
    if (!node || !gradient)
        return node;
    NBRef<NBNode> ramp = gradient->getNimbrelGradientTexture(pixelToObject, 1.0, start, end, space);
    if (!ramp)
        return node;
    NBRef<GradientOverInput> out = NBMakeRef<GradientOverInput>();
    // The order matters, because GetDOD takes the domain from input 0 alone.
    out->SetInput(0, node.get());
    out->SetInput(1, ramp.get());
    return NBRef<NBNode>(out.get());
}
