#include <Talvex/RenderEngine/QVAddGamutClip.h>

#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWColorSpaceHandle.h>

#include <nimbrel/nodes/NBColorClamp.h>

NBRef<NBNode> QVAddGamutClip(const NBRef<NBNode>& input, const KWColorSpaceHandle& working,
                             const KWColorSpaceHandle& gamut)
{
    NBRef<NBNode> inGamut = VxNimbrel::createColorConformNode(input, working, false, gamut, false);
    NBRef<NBNode> clamp(new NBColorClamp());
    clamp->SetInput(0, inGamut);
    return VxNimbrel::createColorConformNode(clamp, gamut, false, working, false);
}
