/*
 * Wraps the input's render node in a fill node that carries the colour, and returns the input's
 * null node unchanged when there is nothing to fill.
 */
#include <Vantrix/VxImageAlphaFill.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNbAlphaFill.h>

VxImageAlphaFill::VxImageAlphaFill() = default;
VxImageAlphaFill::~VxImageAlphaFill() = default;

KWPtr<VxImageSource> VxImageAlphaFill::clone() const
{
    auto* copy = new VxImageAlphaFill();
    // The counted pointer takes the copy before anything else touches it, so an exception further
    // down cannot leak it.
    KWPtr<VxImageSource> result(copy);
    copy->setInput(input.get());
    copy->color = color;
    return result;
}

int VxImageAlphaFill::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> VxImageAlphaFill::getNimbrel(VxAgent& agent)
{
    agent.cropMode = VxAgent::kCropToParent;
    NBRef<NBNode> in = agent.getNimbrel(input.get());
    if (!in)
        return in;
    NBRef<VxNbAlphaFill> node = NBMakeRef<VxNbAlphaFill>();
    node->SetInput(0, in);
    node->SetParameter(0, color.red(), color.green(), color.blue(), color.alpha());
    node->SetParameter(1, 1.0f, 0.0f, 0.0f, 0.0f);
    return node;
}
