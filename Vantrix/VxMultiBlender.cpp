#include <Vantrix/VxMultiBlender.h>

#include <Vantrix/VxCropToPolygon.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxNbMix.h>
#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWLightWrapOptions.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBStencil.h>
#include <nimbrel/region/NBRect.h>

#include <utility>

namespace {

constexpr int kDeferralLimit = 32;

// The light-wrap settings of the options when they ask for a visible wrap.
const KWLightWrapOptions* visibleLightWrap(const KWPtr<KWBlendOptions>& options)
{
    if (!options || options->mode != kKWBlendModeLightWrap)
        return nullptr;
    const KWLightWrapOptions* wrap = options->lightWrapOptions();
    if (!wrap || !(wrap->amount > 0.0f) || !(wrap->opacity > 0.0f))
        return nullptr;
    return wrap;
}

bool isStencilMode(KWBlendMode mode)
{
    return mode == kKWBlendModeStencilAlpha || mode == kKWBlendModeStencilLuma;
}

} // namespace

VxMultiBlender::VxMultiBlender(float gamma) : VxBlender(gamma) {}

VxMultiBlender::~VxMultiBlender() = default;

KWRect<int> VxMultiBlender::rectOf(NBNode* node) const
{
    if (!node)
        return KWRect<int>(0, 0, -1, -1);
    if (renderer)
        return VxNimbrel::convertNBRect(renderer->GetDOD(node));
    return VxNimbrel::convertNBRect(node->GetDOD(nullptr, -1, NBRectInfinite()));
}

void VxMultiBlender::becomeBase(const NBRef<NBNode>& node, double opacity)
{
    baseNode = node;
    baseOpacity = opacity;
    layerCount = 1;
    multiBlend = nullptr;
    outputTaken = false;
    drawnRegion.clear();
    drawnRegion.add(rectOf(node.get()), true, true, kKWBlendModeNormal);
}

void VxMultiBlender::add(const NBRef<NBNode>& node, KWBlendMode mode, double opacity, bool flag,
                         bool preserveOpacity, const KWPtr<KWBlendOptions>& options)
{
    VxMultiBlenderLayer layer{node, mode, opacity, preserveOpacity};
    layerFlag = flag;
    if (outputTaken && multiBlend) {
        baseNode = NBRef<NBNode>(multiBlend.get());
        baseOpacity = 1.0;
        multiBlend = nullptr;
        layerCount = 1;
        outputTaken = false;
    }
    if (cropPolygon) {
        bool skip = false;
        if (roiSet) {
            // The crop is skipped when the polygon holds the whole region.
            skip = cropPolygon->contains(KWRect<double>(roi.x, roi.y, roi.width, roi.height));
        }
        // A layer reaching into the region is read only within its outline's
        // box: asked for over the whole region, the image of a floor seen
        // nearly edge-on beside a layer reaching its horizon would be asked
        // for up to that horizon, a region without bound. A layer reaching
        // no further in than the two pixels kept for filtering at the
        // region's border keeps the request it had. Without a region (a
        // caster drawn into its light's shadow map) the layer is read
        // within its box too: asked for over whatever its reader wants, the
        // transform of a caster seen nearly edge-on from the light reached
        // the light's horizon and read nothing, so the map lost part of the
        // caster, and a map made over its own rectangle (a kept map) held
        // what one made over its reader's request did not.
        bool withinBox = !roiSet;
        if (roiSet) {
            const KWRect<int> b = cropPolygon->getDOD(0.0);
            const int x0 = roi.x + 2, y0 = roi.y + 2, x1 = roi.x + roi.width - 2, y1 = roi.y + roi.height - 2;
            withinBox = b.width > 0 && b.height > 0 && b.x < x1 && x0 < b.x + b.width && b.y < y1 &&
                        y0 < b.y + b.height;
        }
        if (!skip)
            layer.node = cropToPolygon(renderer, layer.node, *cropPolygon, cropEdgeFlag, NBRef<NBNode>(),
                                       kKWBlendModeNormal, 1.0f, 1.0, layerFlag, false, withinBox);
        cropPolygon = nullptr;
    }
    if (layerCount != 0) {
        if (isStencilMode(layer.mode))
            addStencil(layer);
        else if (const KWLightWrapOptions* wrap = visibleLightWrap(options))
            addLightWrap(layer, wrap);
        else if (layer.preserveOpacity)
            addPreserveOpacity(layer);
        else
            add(layer);
        return;
    }
    if (layer.preserveOpacity || KWBlend::isNothingOverNothing(layer.mode))
        return;
    baseNode = layer.node;
    baseOpacity = layer.opacity;
    layerCount = 1;
    drawnRegion.add(rectOf(layer.node.get()), true, true, kKWBlendModeNormal);
}

void VxMultiBlender::add(const VxMultiBlenderLayer& layer)
{
    const KWRect<int> rect = rectOf(layer.node.get());
    const bool overlaps = drawnRegion.add(rect, true, true, kKWBlendModeNormal);
    int op = VxNimbrel::convertPlexaBlendMode(layer.mode);
    if (!overlaps) {
        if (KWBlend::isNothingOverNothing(layer.mode))
            return;
        if (KWBlend::isNormalOverNothing(layer.mode))
            op = 9;
    }
    if (!multiBlend)
        multify();
    if (deferredRegion.add(rect, true, false, layer.mode)) {
        deferred.push_back(layer);
    } else if (passRegion.add(rect, false, true, kKWBlendModeNormal)) {
        deferredRegion.add(rect, false, true, layer.mode);
        deferred.push_back(layer);
    } else {
        addToMultiBlender(layerCount, layer.node, op, static_cast<float>(layer.opacity), pass);
        ++layerCount;
        deferredRun = 0;
        return;
    }
    if (++deferredRun >= kDeferralLimit)
        flushDeferred();
}

NBRef<NBGLMultiBlend> VxMultiBlender::makeMultiBlend()
{
    NBRef<NBGLMultiBlend> node(new NBGLMultiBlend());
    node->SetParameter(5, blendingGamma, 0.0f, 0.0f, 0.0f);
    return node;
}

void VxMultiBlender::multify()
{
    multiBlend = makeMultiBlend();
    pass = 0;
    if (baseOpacity == 1.0) {
        addToMultiBlender(0, baseNode, 9, 1.0f, 0);
        pass = 1;
        passRegion.clear();
        return;
    }
    addToMultiBlender(0, NBRef<NBNode>(new NBNode()), 9, 1.0f, 0);
    pass = 1;
    addToMultiBlender(layerCount, baseNode, 9, static_cast<float>(baseOpacity), 1);
    ++layerCount;
    passRegion.clear();
    passRegion.add(rectOf(baseNode.get()), true, true, kKWBlendModeNormal);
}

void VxMultiBlender::flushDeferred()
{
    while (!deferred.empty()) {
        ++pass;
        passRegion.clear();
        std::vector<VxMultiBlenderLayer> taken;
        taken.swap(deferred);
        deferredRegion.clear();
        deferredRun = 0;
        for (const VxMultiBlenderLayer& layer : taken)
            add(layer);
    }
}

NBRef<NBNode> VxMultiBlender::getOutput()
{
    flushDeferred();
    if (multiBlend) {
        outputTaken = true;
        return NBRef<NBNode>(multiBlend.get());
    }
    if (baseNode && baseOpacity < 1.0) {
        multiBlend = makeMultiBlend();
        addToMultiBlender(0, NBRef<NBNode>(new NBNode()), 9, 1.0f, 0);
        addToMultiBlender(1, baseNode, 9, static_cast<float>(baseOpacity), 1);
        layerCount = 2;
        pass = 1;
        outputTaken = true;
        return NBRef<NBNode>(multiBlend.get());
    }
    return baseNode;
}

VxBlender* VxMultiBlender::newInstance()
{
    return makeBlender(renderer, blendingGamma);
}

void VxMultiBlender::addPatch(const NBRef<NBNode>& patch, const NBRef<NBNode>& matte)
{
    NBRef<NBNode> out = getOutput();
    NBRef<NBNode> mix(new VxNbMix());
    mix->SetInput(0, out);
    mix->SetInput(1, patch);
    mix->SetInput(2, matte);
    becomeBase(mix, 1.0);
}

void VxMultiBlender::clear()
{
    baseNode = nullptr;
    baseOpacity = 1.0;
    multiBlend = nullptr;
    layerCount = 0;
    deferredRun = 0;
    outputTaken = false;
    // A cleared blender has drawn nothing: layers still waiting for a later
    // pass must not come back on top at the next flush.
    deferred.clear();
    drawnRegion.clear();
    passRegion.clear();
    deferredRegion.clear();
}

void VxMultiBlender::addStencil(const VxMultiBlenderLayer& layer)
{
    if (layer.opacity <= 0.0) {
        clear();
        return;
    }
    NBRef<NBNode> out = getOutput();
    NBRef<NBStencil> stencil(new NBStencil());
    stencil->SetInput(0, out);
    stencil->SetInput(1, layer.node);
    stencil->SetParameter(0, layer.mode == kKWBlendModeStencilAlpha ? 0.0f : 1.0f, 0.0f, 0.0f, 0.0f);
    stencil->SetParameter(1, 1.0f, 0.0f, 0.0f, 0.0f);
    becomeBase(NBRef<NBNode>(stencil.get()), layer.opacity);
}

void VxMultiBlender::addLightWrap(const VxMultiBlenderLayer& layer, const KWLightWrapOptions* wrap)
{
    NBRef<NBNode> out = getOutput();
    const KWBlendMode mode = layer.mode == kKWBlendModeLightWrap ? kKWBlendModeNormal : layer.mode;
    NBRef<NBGLBlend> blend(new NBGLBlend());
    blend->SetInput(0, out);
    blend->SetInput(1, layer.node);
    blend->SetParameter(0, static_cast<float>(VxNimbrel::convertPlexaBlendMode(mode)), 0.0f, 0.0f, 0.0f);
    blend->SetParameter(1, static_cast<float>(layer.opacity), 0.0f, 0.0f, 0.0f);
    blend->SetLightWrapParams(wrap->amount, wrap->intensity,
                              static_cast<float>(VxNimbrel::convertPlexaBlendMode(wrap->mode)), wrap->opacity);
    becomeBase(NBRef<NBNode>(blend.get()), 1.0);
}

void VxMultiBlender::addPreserveOpacity(const VxMultiBlenderLayer& layer)
{
    NBRef<NBNode> out = getOutput();
    NBRef<NBStencil> stencil(new NBStencil());
    stencil->SetInput(0, layer.node);
    stencil->SetInput(1, out);
    stencil->SetParameter(0, 0.0f, 0.0f, 0.0f, 0.0f);
    stencil->SetParameter(1, 1.0f, 0.0f, 0.0f, 0.0f);
    multiBlend = makeMultiBlend();
    outputTaken = false;
    addToMultiBlender(0, out, 9, 1.0f, 0);
    addToMultiBlender(1, NBRef<NBNode>(stencil.get()), VxNimbrel::convertPlexaBlendMode(layer.mode),
                      static_cast<float>(layer.opacity), 1);
    layerCount = 2;
    pass = 2;
    passRegion.clear();
}

void VxMultiBlender::addToMultiBlender(int index, const NBRef<NBNode>& node, int op, float opacity, int passNumber)
{
    if (desperationMode) {
        NBRef<NBNode> wrapper(new NBNode(1, 0));
        wrapper->SetInput(0, node);
        wrapper->SetFlags(-1, 2);
        multiBlend->set(index, wrapper, op, opacity, passNumber);
        return;
    }
    multiBlend->set(index, node, op, opacity, passNumber);
}
