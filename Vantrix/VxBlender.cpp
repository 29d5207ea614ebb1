/*
 * Holds the crop and gamma state that blenders share and builds the nodes that composite one layer
 * over another. A crop is only stored here, for the code that adds the next layer. makeBlender
 * hands out a multi-blender, while blendNodes works alone: it wires its inputs into a stencil or
 * blend node, or returns one of them as it is.
 */
#include <Vantrix/VxBlender.h>

#include <Vantrix/VxMultiBlender.h>
#include <Vantrix/VxNimbrel.h>

#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBStencil.h>

VxBlender::VxBlender(float gamma) : blendingGamma(gamma) {}

VxBlender::~VxBlender() = default;

void VxBlender::crop(VxImagePolygon* polygon, bool edgeFlag)
{
    cropPolygon = polygon;
    cropEdgeFlag = edgeFlag;
}

VxBlender* VxBlender::makeBlender(NBRenderer* r, float gamma)
{
    auto* blender = new VxMultiBlender(gamma);
    blender->setRenderer(r);
    return blender;
}

NBRef<NBNode> blendNodes(NBRenderer*, const NBRef<NBNode>& foreground, const NBRef<NBNode>& background,
                         KWBlendMode mode, float gamma, double opacity, bool, bool preserveOpacity)
{
    if (!background && preserveOpacity)
        return nullptr;
    // Stencil modes come before the shortcuts below, so opacity 0 or a missing foreground still
    // builds a stencil node.
    if (mode == kKWBlendModeStencilAlpha || mode == kKWBlendModeStencilLuma) {
        NBRef<NBStencil> stencil(new NBStencil());
        stencil->SetParameter(0, mode == kKWBlendModeStencilAlpha ? 0.0f : 1.0f, 0.0f, 0.0f, 0.0f);
        stencil->SetParameter(1, static_cast<float>(opacity), 0.0f, 0.0f, 0.0f);
        stencil->SetInput(0, background);
        stencil->SetInput(1, foreground);
        return stencil;
    }
    // With no background and opacity 0.5 neither shortcut applies, and the blend node is built
    // with an empty input 0 to apply the opacity.
    if (opacity == 1.0 && !background)
        return foreground;
    if (opacity == 0.0 || !foreground)
        return background;
    NBRef<NBNode> top = foreground;
    // The cut runs at full opacity because the blend below applies the requested one; doing both
    // would count it twice.
    if (preserveOpacity) {
        NBRef<NBStencil> cut(new NBStencil());
        cut->SetParameter(0, 0.0f, 0.0f, 0.0f, 0.0f);
        cut->SetParameter(1, 1.0f, 0.0f, 0.0f, 0.0f);
        cut->SetInput(0, foreground);
        cut->SetInput(1, background);
        top = cut;
    }
    NBRef<NBGLBlend> blend(new NBGLBlend());
    blend->SetParameter(0, static_cast<float>(VxNimbrel::convertPlexaBlendMode(mode)), 0.0f, 0.0f, 0.0f);
    blend->SetParameter(1, static_cast<float>(opacity), 0.0f, 0.0f, 0.0f);
    blend->SetParameter(2, 0.0f, 0.0f, 0.0f, 0.0f);
    blend->SetParameter(5, gamma, 0.0f, 0.0f, 0.0f);
    blend->SetInput(0, background);
    blend->SetInput(1, top);
    return blend;
}
