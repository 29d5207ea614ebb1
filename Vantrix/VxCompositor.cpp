/*
 * Builds the output node of a render by feeding a multi-blender from the bottom up: the background
 * first, if it takes part in the blend, then the layers the root drawer adds. A background node
 * takes precedence over a background source and goes into the blend whatever the blendBackground
 * flag says. With a source and the flag off, the layers are composited alone and the result is
 * then blended over the background.
 */
#include <Vantrix/VxCompositor.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxBlender.h>
#include <Vantrix/VxDrawer.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxMultiBlender.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWLightWrapOptions.h>

#include <nimbrel/core/NBNode.h>

VxCompositor::VxCompositor() = default;
VxCompositor::~VxCompositor() = default;

void VxCompositor::setBackground(VxImageSource* source)
{
    backgroundSource = KWPtr<VxImageSource>(source);
}

void VxCompositor::setBackgroundNode(const NBRef<NBNode>& node)
{
    backgroundNode = node;
    backgroundSource = KWPtr<VxImageSource>();
}

bool VxCompositor::isLightWrap(KWBlendMode, const KWPtr<KWBlendOptions>& options)
{
    // A null options pointer is ruled out before its mode is read.
    if (!options || options->mode != kKWBlendModeLightWrap)
        return false;
    const KWLightWrapOptions* wrap = options->lightWrapOptions();
    return wrap && wrap->amount > 0.0f && wrap->opacity > 0.0f;
}

NBRef<NBNode> VxCompositor::getNimbrel(VxAgent& agent)
{
    const VxRenderParameters* p = agent.renderParameters;
    // Without render parameters the blend uses gamma 1 and desperation mode stays off.
    const float gamma = p ? p->blendingGamma : 1.0f;
    VxMultiBlender blender(gamma);
    blender.setRenderer(agent.getNimbrelRenderer());
    blender.setDesperationMode(p && p->desperationMode);
    if (agent.haveROI())
        blender.setROI(agent.getROI());

    // The colour-space request goes to a copy, used for fetching the background source, so the
    // caller's agent keeps its own setting.
    VxAgent copy(agent);
    if (p)
        copy.setRequestedColorSpace(p->colorSpace);

    const KWPtr<KWBlendOptions> noOptions;
    if (backgroundNode) {
        blender.add(backgroundNode, kKWBlendModeNormal, 1.0, false, false, noOptions);
    } else if (backgroundSource && blendBackground) {
        blender.add(copy.getNimbrel(backgroundSource.get()), kKWBlendModeNormal, 1.0, false, false, noOptions);
    }
    // Must follow the background, since the order of adding is the stacking order.
    if (rootDrawer)
        rootDrawer->draw(blender);
    NBRef<NBNode> output = blender.getOutput();
    // Only the case skipped above gets here, so the background is never applied twice. The same
    // gamma is used as inside the blender.
    if (!backgroundNode && backgroundSource && !blendBackground) {
        const NBRef<NBNode> back = copy.getNimbrel(backgroundSource.get());
        output = blendNodes(agent.getNimbrelRenderer(), output, back, kKWBlendModeNormal, gamma, 1.0, false, false);
    }
    // Callers rely on a non-null result, so a missing composite becomes a default node.
    if (!output)
        output = NBRef<NBNode>(new NBNode());
    return output;
}
