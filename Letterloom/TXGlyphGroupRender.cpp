/*
 * Draws a group of text glyphs as one image by blending a node per list entry. addGlyph fills the
 * list; getNimbrel then walks it in order, has buildGlyphNode make each node, and stacks the
 * results in a multi-blend. Glyphs are placed relative to groupTransform, which has to be
 * invertible for them to be drawn. buildLighting gives the geode's light filter the group's world
 * map and, for shadows, the box from getLightingBounds. The layer's group mutex is held while
 * nodes are built; without a layer, glyphs come straight from their outlines and lighting is left
 * out.
 */
#include <Letterloom/TXGlyphGroupRender.h>

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxRenderParameters.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>

#include <mutex>
#include <optional>

TXGlyphGroupRender::TXGlyphGroupRender(TXTextLayout* l, const QVRenderParams& p, std::size_t expected)
    : layout(l), params(p)
{
    glyphs.reserve(expected);
    setImageSpace(kImageSpaceObject);
}

TXGlyphGroupRender::~TXGlyphGroupRender() = default;

KWPtr<VxImageSource> TXGlyphGroupRender::clone() const
{
    // The copy gets its own glyph list but shares the text objects behind the shared pointers. The
    // image space is set again because the constructor starts every group in object space.
    auto* copy = new TXGlyphGroupRender(layout, params, glyphs.size());
    copy->glyphs = glyphs;
    copy->groupTransform = groupTransform;
    copy->setImageSpace(const_cast<TXGlyphGroupRender*>(this)->imageSpace());
    return KWPtr<VxImageSource>(copy);
}

int TXGlyphGroupRender::pixelTransformSupport(const VxRenderParameters& parameters)
{
    return parameters.fixedScale ? 0 : 6;
}

// Leaves the matrix as given; getNimbrel folds the agent's pixel transform into the glyph
// placement itself.
void TXGlyphGroupRender::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>*, const VxRenderParameters&) {}

uint64_t TXGlyphGroupRender::estimateRenderMemory(std::set<KWHash128>&)
{
    return 0;
}

void TXGlyphGroupRender::addGlyph(unsigned attribute, const std::shared_ptr<TXTextObject>& glyph,
                                  const KWMatrix44Tmpl<double>& transform)
{
    glyphs.push_back(TXGlyphRender{attribute, glyph, transform});
}

// Attribute 2 is the glow in buildGlyphNode's switch: it is added, while face, outline and drop
// shadow are laid over.
int TXGlyphGroupRender::blendModeFor(unsigned attribute)
{
    return attribute == 2 ? kNBBlendAdd : kNBBlendOver;
}

KWRect<double> TXGlyphGroupRender::getLightingBounds() const
{
    // The negative size means no bounds, and it is what the caller gets when no entry has a text
    // object.
    KWRect<double> bounds(0, 0, -1, -1);
    bool any = false;
    for (const TXGlyphRender& g : glyphs) {
        if (!g.textObject)
            continue;
        KWRect<double> r;
        g.textObject->getImageBoundsOfAttribute(&r, params.getRenderState(), g.attribute, true, true, false, 0.0, 0.0,
                                               1.0, 1.0);
        // The first box replaces the start value; joining the two would pull the origin into the
        // result.
        if (!any) {
            bounds = r;
            any = true;
            continue;
        }
        const double x0 = std::min(bounds.x, r.x), y0 = std::min(bounds.y, r.y);
        const double x1 = std::max(bounds.x + bounds.width, r.x + r.width);
        const double y1 = std::max(bounds.y + bounds.height, r.y + r.height);
        // Boxes (0, 0, 10, 10) and (8, -2, 6, 5) have corners from (0, -2) to (14, 10) and join to
        // (0, -2, 14, 12).
        bounds = KWRect<double>(x0, y0, x1 - x0, y1 - y0);
    }
    return bounds;
}

NBRef<NBNode> TXGlyphGroupRender::getNimbrel(VxAgent& agent)
{
    NBRef<NBGLMultiBlend> blend = NBMakeRef<NBGLMultiBlend>();
    blend->SetParameter(5, 1.0f, 0.0f, 0.0f, 0.0f);
    // Optional because there may be no layer to lock. Once taken, the lock lasts until the method
    // returns, so it covers every node built below.
    std::optional<std::lock_guard<QVLockingGroupMutex>> lock;
    if (layout)
        lock.emplace(layout->getGroupMutex());
    const KWMatrix44Tmpl<double> A = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    KWMatrix44Tmpl<double> inverse;
    // A group transform that cannot be inverted yields a blend with no inputs, not a null node.
    if (!inverse.invert(groupTransform, 1e-12))
        return NBRef<NBNode>(blend.get());
    // Takes out the group's own placement, so a glyph ends up at P times its transform. With an
    // identity pixel transform, a group at x = 100 and a glyph at x = 130, the glyph is drawn at x
    // = 30.
    const KWMatrix44Tmpl<double> P = A * inverse;
    // Colour space and filter size are changed on this copy; the caller's agent only learns the
    // resulting colour space after the loop.
    VxAgent copy(agent);
    const KWColorSpaceHandle& working = params.getWorkingColorSpace();
    if (!working.isNull())
        copy.setRequestedColorSpace(working);
    // A field of an interlaced render is half as tall: the glyphs are
    // filtered a little wider upright.
    if (params.getFieldRenderingMode() != 0)
        copy.setFilterSize(1.0f, 1.4142135f);
    int layer = 0;
    unsigned index = 0;
    for (const TXGlyphRender& g : glyphs) {
        // The index advances for skipped glyphs too, while the layer counts only nodes made: if
        // the second of three gives none, the indices are 0, 1, 2 and the layers used are 0 and 1.
        const NBRef<NBNode> node = buildGlyphNode(copy, g, P, index++);
        if (!node)
            continue;
        blend->set(layer++, node, blendModeFor(g.attribute), 1.0f, 0);
    }
    if (!working.isNull())
        agent.setActualColorSpace(copy.getRequestedColorSpace());
    // A processor tile carries at most 16 inputs: a larger group blends in
    // a chain of blends that fit.
    if (params.getRenderingTechnology().getIsCPU())
        return TXTextLayout::foldBlend(*blend);
    return NBRef<NBNode>(blend.get());
}

void TXGlyphGroupRender::buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& renderParams)
{
    if (!layout)
        return;
    layout->buildLighting(geode, lights, renderParams);
    // Goes on when the geode itself needs lights, or when there are lights and the layer is lit.
    // Two lights on an unlit layer are not enough by themselves.
    if (!geode.needsLights() && (lights.count() == 0 || !layout->isLit(renderParams)))
        return;
    // The light filter places the group's plane by its own map times the
    // geode's transform; a group that takes or casts shadows hands the
    // filter the box its glyphs cover.
    VxLightFilter& filter = *geode.getLightFilter();
    const KWMatrix44Tmpl<double> world = filter.litObjectMap * geode.transform;
    filter.setWorldMap(world);
    geode.setLit(true);
    VxMaterialProperties& material = filter.material;
    // Receiving comes first: a group that both receives and casts shadows takes this branch, and
    // filterCastShadows is not set here.
    if (material.receivesShadows) {
        material.bounds = getLightingBounds();
        material.matrix = world;
    } else if (material.castsShadows) {
        material.bounds = getLightingBounds();
        material.filterCastShadows = renderParams.getTextRenderQuality() == 6;
    }
}

NBRef<NBNode> TXGlyphGroupRender::buildGlyphNode(VxAgent& agent, const TXGlyphRender& g,
                                                 const KWMatrix44Tmpl<double>& pixel, unsigned index)
{
    if (!g.textObject)
        return NBRef<NBNode>();
    if (!layout) {
        // Without its layer a glyph is drawn straight from its outline.
        TXCachedGlyphRender render(layout, g.textObject, params, g.attribute);
        const KWMatrix44Tmpl<double> m = pixel * g.transform;
        // The agent points at a local matrix, so the pointer has to be cleared before the return;
        // the same agent serves the next glyph.
        agent.pixelTransform = &m;
        NBRef<NBNode> node = render.drawFromOutline(agent);
        agent.pixelTransform = nullptr;
        return node;
    }
    // Parameters and matrices are copied per glyph, so nothing a builder changes in them carries
    // over to the next one.
    QVRenderParams copy(params);
    KWMatrix44Tmpl<double> P = pixel, G = g.transform, F, unscale;
    // F pins the attribute by its four corners (the identity when nothing
    // is pinned). Corners that no projection reaches (a quad pinned flat)
    // leave the glyph's attribute out of the group.
    if (!g.textObject->getFourCornerMatrixForAttribute(&F, params.getRenderState(), g.attribute))
        return NBRef<NBNode>();
    switch (g.attribute) {
    case 0: {
        TXTextObjectRenderProperties properties;
        properties.colorAnimated = g.textObject->isColorAnimated(0);
        return layout->buildNBNodeForFace(g.textObject, copy, agent, nullptr, index, true, F, G, P, unscale,
                                          properties, false);
    }
    case 1: {
        bool outlineFlag = false;
        return layout->buildNBNodeForOutline(g.textObject, copy, agent, nullptr, index, true, F, G, P, unscale,
                                             outlineFlag, false);
    }
    case 2:
        return layout->buildNBNodeForGlow(g.textObject, copy, agent, nullptr, index, true, F, G, P, unscale, false);
    // Any attribute other than 0, 1 or 2 is drawn as a drop shadow.
    default:
        return layout->buildNBNodeForDropShadow(g.textObject, copy, agent, nullptr, index, true, F, G, P, unscale,
                                                false);
    }
}
