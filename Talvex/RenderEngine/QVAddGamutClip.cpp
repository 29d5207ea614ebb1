#include <Talvex/RenderEngine/QVAddGamutClip.h>

#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWColorSpaceHandle.h>

#include <nimbrel/nodes/NBColorClamp.h>

NBRef<NBNode> QVAddGamutClip(const NBRef<NBNode>& input, const KWColorSpaceHandle& working,
                             const KWColorSpaceHandle& gamut)
{
    // The picture is premultiplied. The conversions unpremultiply before the
    // transfer curve and premultiply after it, so the clamp sees the colour
    // scaled by its own alpha in the gamut space: in-range colours pass at
    // any strength, the rest are cut to [0, alpha]. Taking the premultiplied
    // values as straight would bend them by the curve and cut every bright
    // translucent pixel to its alpha.
    NBRef<NBNode> inGamut = VxNimbrel::createColorConformNode(input, working, true, gamut, true);
    NBRef<NBNode> clamp(new NBColorClamp());
    clamp->SetInput(0, inGamut);
    return VxNimbrel::createColorConformNode(clamp, gamut, true, working, true);
}
