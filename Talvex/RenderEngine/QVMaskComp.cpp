/*
 * Works in two phases that share two parallel vectors, the mask images and their records. The
 * render parameters must be set before setMasks, which reads time and anti-aliasing from them
 * while it collects images; getNimbrel later turns the collection into a node graph. While it
 * walks the stack, one node holds the coverage so far and one polygon holds a crop still to be
 * applied to it. An empty polygon means "no crop", so wherever a cut leaves nothing, the node
 * itself has to be replaced by an empty one.
 */
#include <Talvex/RenderEngine/QVMaskComp.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/RenderEngine/NbMaskCompAdd.h>
#include <Talvex/RenderEngine/NbMaskCompFirstPass.h>
#include <Talvex/RenderEngine/NbMaskCompIntersect.h>
#include <Talvex/RenderEngine/NbMaskCompReplace.h>
#include <Talvex/RenderEngine/NbMaskCompSubtract.h>
#include <Talvex/RenderEngine/NbMaskElem.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/Shapes/QVImageMaskRender.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCropToPolygon.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>

#include <kernwell/KWException.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>

#include <algorithm>
#include <array>

// Starts with default parameters so that setMasks can dereference them even if none were set.
QVMaskComp::QVMaskComp() : _params(std::make_unique<QVRenderParams>()) {}

QVMaskComp::~QVMaskComp() = default;

bool QVMaskComp::filteredEdges() { return true; }

int QVMaskComp::pixelTransformSupport(const VxRenderParameters&) { return 6; }

std::uint64_t QVMaskComp::estimateRenderMemory(std::set<KWHash128>& counted)
{
    std::uint64_t total = VxImageFilter::estimateRenderMemory(counted);
    for (const KWPtr<VxImageSource>& image : _maskImages)
        if (image)
            total += image->estimateRenderMemory(counted);
    return total;
}

// A full copy, so later changes to the caller's object have no effect here. Images already
// collected are not built again.
void QVMaskComp::setRenderParams(const QVRenderParams& params) { _params = std::make_unique<QVRenderParams>(params); }

namespace {

// Blend modes and colour channels outside the tables act as add and alpha.
std::int32_t validBlendMode(std::int32_t mode) { return mode >= 0 && mode <= 4 ? mode : 0; }
std::int32_t validColorChannel(std::int32_t channel) { return channel >= 0 && channel <= 4 ? channel : 3; }

} // namespace

NBVec4f QVMaskComp::channelWeights(std::int32_t colorChannel)
{
    // One row per channel; the lanes are named members, never indexed
    // through the address of the first.
    static constexpr NBVec4f kWeights[5] = {
        {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f}, {0.30f, 0.59f, 0.11f, 0.0f},
    };
    // The index is brought into range first, so channel 7 reads the alpha row. The luminance
    // weights add up to 1, which lets a white pixel keep full coverage.
    return kWeights[validColorChannel(colorChannel)];
}

// Appends to what is already collected: a second call adds its masks below those of the first,
// since nothing is cleared here.
void QVMaskComp::setMasks(const std::vector<QVSceneNode*>& masks, bool objectSpace)
{
    _objectSpace = objectSpace;
    const QVRenderParams& params = *_params;
    const CMTime& time = params.getTime();

    VxAASettings settings;
    params.getVxAASettings(&settings);
    VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), settings);
    QVRenderGraphState graphState;
    graphState.graphBuilder = &builder;

    for (QVSceneNode* mask : masks) {
        // A null entry fails this cast as well and throws. The test comes before the activity
        // check, so an inactive mask of the wrong type also throws.
        auto* node = dynamic_cast<QVImageNode*>(mask);
        if (!node)
            KW_THROW(KWAssertionException, "a mask is not an image node");
        if (!mask->isActiveAtTime(time, false, true, true))
            continue;
        // Shapes are elements: their opacity scales the mask. A shape faded
        // out is left out of the stack, as if it were not there.
        auto* shape = dynamic_cast<QVRotoshape*>(mask);
        float opacity = 1.0f;
        if (shape) {
            const double value = shape->getOpacity(time);
            if (value > -1e-5 && value < 1e-5)
                continue;
            opacity = static_cast<float>(value);
        }
        KWPtr<VxImageSource> image = node->makeRender(params, graphState, true);
        if (!image)
            continue;

        MaskRecord record;
        // An image mask keeps the record's default transform and opacity, while a shape keeps the
        // default alpha channel.
        if (auto* imageMask = dynamic_cast<QVImageMask*>(mask)) {
            record.blendMode = validBlendMode(imageMask->getMaskBlendMode());
            record.invert = imageMask->getInvert();
            record.colorChannel = imageMask->getColorChannel();
            if (auto* render = dynamic_cast<QVImageMaskRender*>(image.get()))
                render->setCompositor(this);
        } else if (shape) {
            QVRenderState local = params.getRenderState();
            local.setLocalOnly(true);
            shape->getTransformMatrix(&record.transform, local);
            QVYtShape& part = shape->getShape();
            // Blend mode and inversion are read at time zero, unlike the opacity, which is read at
            // the render time.
            record.blendMode = validBlendMode(part.getMaskBlendModeChannel()->getValueAsInt(kCMTimeZero));
            record.invert = part.getInvertMaskChannel()->getValueAsInt(kCMTimeZero) != 0;
            record.opacity = opacity;
        }
        // The channel has to be in range before luminance is derived from it: 4 sets the flag, 9
        // becomes 3 and does not.
        record.colorChannel = validColorChannel(record.colorChannel);
        record.luminance = record.colorChannel == 4;
        addMaskImage(image, record);
    }
}

void QVMaskComp::addMaskImage(const KWPtr<VxImageSource>& image, const MaskRecord& record)
{
    if (!image)
        return;
    // Both vectors grow together, since getNimbrel uses one index for both.
    _maskImages.push_back(image);
    _records.push_back(record);
}

namespace {

// A domain as a rectangle of doubles, clamped to the representable range;
// a null domain gives (0, 0, −1, −1).
KWRect<double> domainRect(NBRenderer* renderer, const NBRef<NBNode>& node)
{
    const NBRect d = renderer && node ? renderer->GetDOD(node.get()) : NBRectNull();
    if (NBRectIsNull(d))
        return KWRect<double>(0, 0, -1, -1);
    // Limits an unbounded domain to a finite rectangle, at most 2147483645 wide (1073741822 +
    // 1073741823).
    const double x0 = std::max(d.x0, -1073741823), y0 = std::max(d.y0, -1073741823);
    const double x1 = std::min(d.x1, 1073741822), y1 = std::min(d.y1, 1073741822);
    return KWRect<double>(x0, y0, x1 - x0, y1 - y0);
}

KWRect<double> grown(const KWRect<double>& r, double by)
{
    return KWRect<double>(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by);
}

// The crop pending on node a (polygon A) meets the one of node b: A takes
// the common part (a is emptied when nothing is left), and a crop that
// holds both domains anyway is dropped.
void intersectStep(NBRenderer* renderer, VxImagePolygon& a, NBRef<NBNode>& nodeA, const VxImagePolygon& b,
                   const NBRef<NBNode>& nodeB)
{
    if (!a.isEmpty() && !b.isEmpty()) {
        // The cut needs the other polygon's plane up to date.
        VxImagePolygon other = b;
        other.computePlane();
        // A cut that leaves nothing empties the polygon, which from here on would read as
        // "uncropped". The node is therefore replaced by an empty one.
        a &= other;
        if (a.isEmpty())
            nodeA = NBMakeRef<NBNode>();
    } else if (a.isEmpty() && !b.isEmpty()) {
        // The combined result is confined to B's crop as well, so A can simply take it over.
        a = b;
    }
    // The margin of 2 keeps a crop whose edge runs close to the domain's border. A null domain
    // grows to (-2, -2, 3, 3).
    const KWRect<double> ra = grown(domainRect(renderer, nodeA), 2);
    const KWRect<double> rb = grown(domainRect(renderer, nodeB), 2);
    if (!a.isEmpty() && (a.contains(ra) || a.contains(rb)))
        a.setEmpty();
}

NBRef<NBNode> croppedTo(NBRenderer* renderer, const NBRef<NBNode>& node, const VxImagePolygon& polygon)
{
    return polygon.isEmpty() ? node : cropToPolygon(renderer, node, polygon, true, false, false);
}

// The combining node for a blend mode, or the first pass when nothing is
// accumulated yet.
NBRef<NBNode> maskNode(std::int32_t blendMode, bool first)
{
    // The first pass stands in for every mode; it learns the real one from the mode value set in
    // getNimbrel.
    if (first)
        return NBMakeRef<NbMaskCompFirstPass>();
    switch (blendMode) {
    case 1: return NBMakeRef<NbMaskCompSubtract>();
    case 2: return NBMakeRef<NbMaskCompReplace>();
    case 3: return NBMakeRef<NbMaskCompIntersect>();
    default: return NBMakeRef<NbMaskCompAdd>();
    }
}

} // namespace

NBRef<NBNode> QVMaskComp::getNimbrel(VxAgent& agent)
{
    // Crops stay out of the nodes, so each pull's crop can be read as a polygon with getCrop. The
    // element's must be fetched before the first mask is pulled.
    agent.cropMode = VxAgent::kCropNone;
    const KWColorSpaceHandle working =
        agent.renderParameters ? agent.renderParameters->getWorkingColorSpace() : KWColorSpaceHandle();
    NBRef<NBNode> element = agent.getNimbrelInColorSpace(input.get(), working);
    if (!element)
        return {};
    VxImagePolygon outputCrop = agent.getCrop();
    if (_maskImages.empty()) {
        agent.setActualColorSpace(agent.getRequestedColorSpace());
        return NBMakeRef<NBNode>();
    }
    NBRenderer* renderer = agent.getNimbrelRenderer();

    // From the bottom of the stack (the last mask) up.
    NBRef<NBNode> acc;
    VxImagePolygon accPoly;
    // The test runs before the decrement, so the unsigned index cannot wrap: three records are
    // visited as 2, 1, 0.
    for (std::size_t k = _records.size(); k-- > 0;) {
        const MaskRecord& record = _records[k];
        // A record that contributes nothing takes no part in the blend.
        if (record.opacity == 0.0f)
            continue;
        // Checked again because records given straight to addMaskImage are stored as they are.
        const std::int32_t mode = validBlendMode(record.blendMode);
        const std::int32_t channel = validColorChannel(record.colorChannel);
        const NBVec4f weights = channelWeights(record.luminance ? 4 : channel);

        agent.loadTransform(record.transform);
        NBRef<NBNode> mask = agent.getNimbrelInColorSpace(_maskImages[k].get(), working);
        // An empty node stands for a mask without one, so that the mask still takes part: an
        // intersect with it must clear the coverage rather than be skipped.
        if (!mask)
            mask = NBMakeRef<NBNode>();
        VxImagePolygon maskPoly = agent.getCrop();

        const bool isAdd = mode == 0 || mode == 4;
        // Turns the pending crop into part of the coverage node, needed before a step whose result
        // may reach outside that crop.
        const auto flush = [&] {
            acc = croppedTo(renderer, acc, accPoly);
            accPoly.setEmpty();
        };
        const auto cropMask = [&] { mask = croppedTo(renderer, mask, maskPoly); };
        const auto combine = [&] { intersectStep(renderer, accPoly, acc, maskPoly, mask); };
        if (isAdd) {
            // A first, plain mask can leave its crop pending. Otherwise both sides are cropped
            // first, because the sum of two cropped areas, or an inverted mask, covers more than
            // one polygon describes.
            if (!acc && !record.invert) {
                accPoly = maskPoly;
            } else {
                if (acc)
                    flush();
                else
                    accPoly.setEmpty();
                cropMask();
            }
        } else if (mode == 1) {
            // A plain subtract removes nothing outside the mask's crop, so the pending crop stays
            // valid and only the mask is cropped. Inverted, it is handled like an intersect and
            // the two crops meet.
            if (record.invert)
                combine();
            else
                cropMask();
        } else if (mode == 2) {
            // The coverage below is discarded, and its pending crop with it. An inverted mask has
            // coverage beyond its own crop, so that crop must go into the mask before the
            // inversion.
            if (record.invert) {
                accPoly.setEmpty();
                cropMask();
            } else {
                accPoly = maskPoly;
            }
        } else {
            // An intersect is confined to both crops, which therefore merge without an extra node.
            // An inverted one is not confined to the mask's crop.
            if (record.invert)
                cropMask();
            else
                combine();
        }
        maskPoly.setEmpty();

        const bool first = !acc;
        NBRef<NBNode> node = maskNode(mode, first);
        node->SetInput(0, mask.get());
        // Replace gets no second input, so the nodes accumulated below drop out of the graph.
        if (!first && mode != 2)
            node->SetInput(1, acc.get());
        // Mode 4 is passed as 0 either way, so both add modes reach the nodes as one value.
        const float modeValue = first ? static_cast<float>(std::array<int, 5>{0, 1, 2, 3, 0}[mode])
                                      : static_cast<float>(isAdd ? 0 : mode);
        node->SetParameter(0, weights.x, weights.y, weights.z, weights.w);
        // The order of the lanes is inversion, opacity, mode, and must match what the mask nodes
        // read.
        node->SetParameter(1, record.invert ? 1.0f : 0.0f, record.opacity, modeValue, 0.0f);
        acc = node;
    }
    // Without this the transform of the last mask visited would stay loaded in the agent.
    agent.clearTransform();

    // Nothing shows outside the coverage, so an output crop that holds all of it changes no pixel.
    if (!outputCrop.isEmpty() && acc && outputCrop.contains(domainRect(renderer, acc)))
        outputCrop.setEmpty();
    // The coverage's last pending crop was never applied to its node; it is merged into the
    // element's crop here.
    intersectStep(renderer, outputCrop, element, accPoly, acc);
    // The coverage is null when every record was skipped for zero opacity; the element then goes
    // on without a mask node.
    if (element && acc) {
        NBRef<NBNode> applied = NBMakeRef<NbMaskElem>();
        applied->SetInput(0, element.get());
        applied->SetInput(1, acc.get());
        element = applied;
    }
    if (!outputCrop.isEmpty()) {
        const KWRect<double> d = domainRect(renderer, element);
        // An empty domain is replaced by a small rectangle so that the clip has a valid area to
        // work with.
        const KWRect<double> bounds = d.isEmpty() ? KWRect<double>(-1, -1, 1, 1) : grown(d, 1);
        // Trims the polygon to the drawn area plus one pixel. If nothing is left, an empty node is
        // returned, since an empty polygon would mean "uncropped".
        outputCrop.clip(bounds, 1);
        if (outputCrop.isEmpty())
            element = NBMakeRef<NBNode>();
        else if (agent.parent)
            agent.outCrop(outputCrop);
    }
    return element;
}
