// The converter's roads that render: engine textures of plug-in bitmaps,
// image-graph nodes rendered into plug-in bitmaps, and the picture of a
// scene node at a time.

#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxBitmap.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxTexture.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageSource.h>

#include <cmtime/CMTime.h>
#include <extenda/FxTypes.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <kernwell/KWRect.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/RSTexture.h>

#include <algorithm>
#include <cmath>

namespace {

/// An image-graph rectangle as whole pixels within ±2^30, (0, 0, −1, −1)
/// for an empty one.
KWRect<int> clampedRect(const NBRect& r)
{
    // These limits keep the subtractions below inside an int: the widest result is 1073741822 +
    // 1073741823 = 2147483645, just under the int maximum of 2147483647.
    constexpr long long kLow = -1073741823;
    constexpr long long kHigh = 1073741822;
    // The size of −1 is a signal as well as a value: getBitmapAtTime gives up on a negative width
    // or height.
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return KWRect<int>(0, 0, -1, -1);
    // A rectangle wholly beyond a limit also ends with a negative size: x0 = 2000000000 and x1 =
    // 2100000000 give x1 = 1073741822, which is below x0.
    const long long x0 = std::max<long long>(r.x0, kLow);
    const long long y0 = std::max<long long>(r.y0, kLow);
    const long long x1 = std::min<long long>(r.x1, kHigh);
    const long long y1 = std::min<long long>(r.y1, kHigh);
    return KWRect<int>(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

} // namespace

std::shared_ptr<RSTexture> QVExtendaImageConverter::createRSTextureFromFxBitmap(const FxBitmap& bitmap)
{
    std::unique_ptr<QVExtendaFxTexture> texture = createFxTextureFromFxBitmap(bitmap);
    if (!texture)
        return nullptr;
    return RSTextureRect::make(texture->handle());
}

std::int64_t QVExtendaImageConverter::getFootageFieldMode(const QVFootage* footage)
{
    return footage ? std::int64_t(footage->getFieldDominance(kCMTimeZero)) : 0;
}

bool QVExtendaImageConverter::renderNodeToBitmap(std::shared_ptr<FxBitmap>& out, NBNode* node, NBRenderer* renderer,
                                                 KWPixelFormat::ChannelOrder order, const KWRect<int>& region,
                                                 double pixelAspectRatio, const KWRect<double>& bounds,
                                                 std::int64_t fieldMode, const FxTime& time, std::uint64_t colorInfo,
                                                 const KWColorSpaceHandle& space, const QVExtendaSharedBase* base)
{
    // getBitmapAtTime turns away only negative sizes itself, so a region of zero width or height
    // is stopped here.
    if (!node || !renderer || region.width < 1 || region.height < 1)
        return false;
    // One bit count serves both the render and the conversion, so the pixels keep their depth on
    // the way; an order other than the two float ones counts as 8 bits.
    const int bits = order == KWPixelFormat::kRGBAFloat || order == KWPixelFormat::kARGBFloat ? 32 : 8;
    const std::shared_ptr<KWBitmap> rendered = RSNimbrel::renderNodeToBitmap(
        renderer, node, NBRect{region.x, region.y, region.x + region.width, region.y + region.height}, order, space,
        bits);
    if (!rendered)
        return false;
    // The casts cut towards zero: x = −10.5 with width 20.9 becomes x = −10 with width 20.
    const KWRect<int> wanted(int(bounds.x), int(bounds.y), int(bounds.width), int(bounds.height));
    // Only kRGBAFloat pixels need their alpha moved to the front; for the alpha-first orders a
    // reorder would scramble the components.
    std::unique_ptr<FxImage> image(convertImageWithROI(rendered.get(), kBitmap, pixelAspectRatio, region, wanted, bits,
                                                       order == KWPixelFormat::kRGBAFloat));
    // A null image fails this cast too. Until the release below, `image` still owns the object, so
    // an early return or an exception frees it.
    auto* bitmap = dynamic_cast<FxBitmap*>(image.get());
    if (!bitmap)
        return false;
    bitmap->setFieldOrder(fieldMode);
    // Without a base there is nothing to work out the field from the order and time, so the field
    // is 0.
    bitmap->setField(base ? base->FieldFromFieldOrder(fieldMode, time) : 0);
    bitmap->setColorInfo(colorInfo);
    bitmap->setColorSpaceID(space ? space.getColorSpaceID() : 0);
    bitmap->setBounds(FxRect{region.x, region.y, region.x + region.width, region.y + region.height});
    // `bitmap` points to the same object, so giving up the unique ownership loses nothing; `out`
    // takes it over at once and is first changed here, after the last step that can answer false.
    image.release();
    out.reset(bitmap);
    return true;
}

bool QVExtendaImageConverter::getBitmapAtTime(std::shared_ptr<FxBitmap>& out, const CMTime& time, QVSceneNode* node,
                                              const QVExtendaSharedBase* base, const KWPtr<VxImageSource>& source,
                                              const QVRenderParams& params, VxAgent& agent, const FxRenderInfo& info,
                                              bool flag, NBNode* graph, const KWRect<int>* region)
{
    if (!node)
        return true;
    // The request's settings go into a copy, which leaves the caller's parameters as they were.
    QVRenderParams copy(params);
    std::int64_t field = std::int64_t(copy.getFieldRenderingMode());
    // For an image element the footage decides alone: one without footage gets 0, even when the
    // parameters carry another field mode.
    if (auto* element = dynamic_cast<QVImageElement*>(node))
        field = getFootageFieldMode(element->getFootage());
    const unsigned long code = static_cast<unsigned long>(info.depth);
    const int depth = QVExtenda_DepthFromFxDepth(code);
    copy.setImageType(1);
    copy.setDepth(depth);
    copy.setNumChannels(4);
    copy.setImagePixelFormat(KWPixelFormat::ChannelOrder(QVExtenda_ChannelOrderFromFxDepth(code)));
    copy.setTime(time);
    copy.setFieldRenderingMode(std::uint32_t(field));
    copy.setRenderFields(field != 0);

    // The bounds are asked with the copy, so time, depth and fields must be set before this; width
    // and height can only follow, since they come from the answer.
    KWRect<double> bounds = QVExtendaParameterHandler::getBoundsFromSceneNode(node, copy);
    if (bounds.width < 0.0 || bounds.height < 0.0)
        return false;
    const double par = QVExtendaParameterHandler::getPixelAspectRatioFromSceneNode(node);
    copy.setWidth(int(bounds.width));
    copy.setHeight(int(bounds.height));

    const KWPtr<VxImageSource> pulled =
        source ? source->getSourceAtTime(time, !flag, copy) : QVExtendaParameterHandler::makeSourceFromSceneNode(node, copy);
    if (!pulled)
        return false;
    // The pull sees the node's own pixels: no pixel transform of the render.
    VxAgent puller(agent);
    // The transform is changed on the copied agent, so `agent` keeps its own for the rest of the
    // render.
    puller.setPixelTransform(*VxAgent::getIdentity());
    NBRef<NBNode> picture;
    KWRect<int> rect;
    try {
        // The sentry lives to the end of the try block and so covers both the pull and the domain
        // query.
        VxAgentRequestedColorSpaceSentry colorSpace(puller, copy.getWorkingColorSpace());
        picture = puller.getNimbrel(pulled.get());
        bool infinite = false;
        rect = puller.getDOD(&infinite);
        // An endless domain has no pixel size to render, so the node's own bounds, cut to whole
        // pixels, stand in for it.
        if (infinite)
            rect = KWRect<int>(int(bounds.x), int(bounds.y), int(bounds.width), int(bounds.height));
    } catch (const KWException&) {
        // A KWException from the pull becomes a plain false; other exceptions pass on to the
        // caller.
        return false;
    }
    if (!picture)
        return false;
    NBRenderer* renderer = agent.getNimbrelRenderer();
    if (!renderer)
        return false;
    NBRef<NBNode> head = picture;
    if (graph) {
        // The walk follows input 0 and stops at the first node that has no inputs or whose input 0
        // is empty. For a chain A ← B ← C given as C, it ends at A, and the picture is attached
        // there. The caller's graph is changed in place.
        NBNode* last = graph;
        while (last->GetNumInputs() > 0 && last->GetInput(0))
            last = last->GetInput(0);
        last->SetInput(0, picture);
        head = NBRef<NBNode>(graph);
        // The domain is asked only after the picture is attached, because it depends on what feeds
        // the graph.
        rect = clampedRect(renderer->GetDOD(graph));
        if (rect.width < 0 || rect.height < 0)
            return false;
    }
    // A given region outranks both the pulled domain and the graph's domain.
    if (region)
        rect = *region;
    // With a graph or region, the bitmap covers exactly the rendered rectangle. Otherwise it keeps
    // the node's bounds, which may reach past the pulled domain; the conversion fills that part
    // with zeros.
    if (graph || region)
        bounds = KWRect<double>(rect.x, rect.y, rect.width, rect.height);
    // A depth between 8 and 32 also takes the 8-bit road: 16 gives kARGB8, and 32 gives
    // kRGBAFloat.
    const KWPixelFormat::ChannelOrder order = depth < 32 ? KWPixelFormat::kARGB8 : KWPixelFormat::kRGBAFloat;
    FxTime fxTime = info.time;
    return renderNodeToBitmap(out, head.get(), renderer, order, rect, par, bounds, field, fxTime, 0,
                              copy.getWorkingColorSpace(), base);
}
