/*
 * Extends the input with transparent pixels and crops the result to dod, which getBoundary reports
 * as it stands and getNimbrel first carries through the agent's pixel transform.
 */
#include <Vantrix/VxPadImage.h>

#include <Vantrix/VxAgent.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBTextureWrap.h>

VxPadImage::VxPadImage() = default;
VxPadImage::~VxPadImage() = default;

bool VxPadImage::getBoundary(VxAgent&, KWRect<double>* out)
{
    if (out)
        *out = dod;
    return true;
}

int VxPadImage::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> VxPadImage::getNimbrel(VxAgent& agent)
{
    NBRef<NBNode> in = agent.getNimbrel(input.get());
    NBRef<NBTextureWrap> wrap = NBMakeRef<NBTextureWrap>(NBTextureWrap::kTransparent);
    wrap->SetInput(0, in);
    KWRect<double> r = dod;
    // When the transform fails, a default rectangle replaces whatever r holds by then.
    if (!agent.pixelTransform->transformRect(dod, r))
        r = KWRect<double>();
    // NBCrop is given two corners here, not a size, hence the sums.
    NBRef<NBNode> crop = NBMakeRef<NBCrop>(static_cast<float>(r.x), static_cast<float>(r.y),
                                           static_cast<float>(r.x + r.width), static_cast<float>(r.y + r.height));
    crop->SetInput(0, wrap);
    return crop;
}
