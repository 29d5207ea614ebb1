/*
 * Connects the renderer's matrices, bitmaps, colour spaces and rectangles to the Nimbrel image
 * graph: it builds nodes, sets up renderers and renders a graph into a bitmap or a texture. The
 * transform and colour makers hand back the input itself when there is nothing to change, so their
 * result may be null. Both render methods lock the renderer, let setUpGLRenderer adjust a GL
 * renderer and replace an empty graph, then pass the work to RSNimbrel. State shared across the
 * process is the render queue pointer, the primary virtual screen and the colour spaces recorded
 * for textures.
 */
#include <Vantrix/VxNimbrel.h>

#include <Vantrix/VxRendererMutexLocker.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWSingularValues.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBVec.h>
#include <nimbrel/fx/Effectry.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBPremultiply.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBUnpremultiply.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBRect.h>
#include <nimbrel/region/NBTransform.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/TextureMetaData.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <vector>
#include <rasterine/GLConstants.h>

namespace {

// This is 1e-7 rounded to single precision and widened again. It serves both as the slack on
// singular values and as the limit below which a perspective term counts as zero.
constexpr double kTolerance = 1.0000000116860974e-7;
constexpr unsigned kGLTextureRectangle = Rasterine::GLenums::kTextureRectangle;
constexpr unsigned kGLRGBA = Rasterine::GLenums::kRGBA;
constexpr unsigned kGLFloat = Rasterine::GLenums::kFloat;
constexpr int kGLRGBA32F = Rasterine::GLenums::kRGBA32F;

// A bare pointer: nothing here deletes the queue, so whoever sets it keeps it alive while others
// may fetch it. Null until set.
std::atomic<NBRenderQueue*> gRenderQueue{nullptr};

// Operators of blend modes 2 to 48.
constexpr int kBlendOperators[47] = {
    10, 11, 12, 13, 14, 9,  15, 16, 17, 18, 19, 9,  20, 21, 22, 23, // 2..17
    24, 25, 26, 9,  27, 28, 9,  29, 30, 31, 32, 33, 9,  34, 35,     // 18..32
    9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,      // 33..47
    41,                                                             // 48
};

// Whether the 2 x 2 part of m (divided by m[3][3]) keeps every length at least
// as long: both singular values at least 1 (within the tolerance). A failed
// decomposition counts as shrinking.
bool doesNotShrink(const KWMatrix44Tmpl<double>& m)
{
    // Only ratios to m[3][3] matter in a homogeneous matrix, so one multiplied throughout by 2
    // gets the same answer; a zero here leaves no scale to measure.
    const double w = m[3][3];
    if (w == 0.0)
        return false;
    try {
        double s1 = 0.0, s2 = 0.0;
        KWSingularValues2x2(m[0][0] / w, m[0][1] / w, m[1][0] / w, m[1][1] / w, s1, s2);
        // The slack lets a pure rotation pass when rounding leaves a singular value just under 1.
        // Scales of 2 and 0.5 on the two axes fail, since one direction still shrinks.
        return s1 >= 1.0 - kTolerance && s2 >= 1.0 - kTolerance;
    } catch (const KWException&) {
        return false;
    }
}

// The graph's codes of the four pairs of cache spaces it converts by code:
// linear Rec. 709 and Rec. 709, Rec. 2020 and linear Rec. 2020.
bool fixedGamma(int from, int to, NBColorGamma& a, NBColorGamma& b)
{
    struct Pair {
        int from, to;
        NBColorGamma a, b;
    };
    static const Pair kPairs[] = {
        {KWColorSpaceCache::kLinearRec709, KWColorSpaceCache::kRec709, {0, 8, 0}, {0, 1, 0}},
        {KWColorSpaceCache::kRec709, KWColorSpaceCache::kLinearRec709, {0, 1, 0}, {0, 8, 0}},
        {KWColorSpaceCache::kRec2020, KWColorSpaceCache::kLinearRec2020, {3, 1, 0}, {3, 8, 0}},
        {KWColorSpaceCache::kLinearRec2020, KWColorSpaceCache::kRec2020, {3, 8, 0}, {3, 1, 0}},
    };
    // The order of a pair counts: each direction has its own entry with the codes swapped. Without
    // a match a and b stay untouched, so the caller must test the result before using them.
    for (const Pair& p : kPairs)
        if (p.from == from && p.to == to) {
            a = p.a;
            b = p.b;
            return true;
        }
    return false;
}

// A texture made from a bitmap: the handle keeps the GL texture alive.
struct VxBitmapTexture : NBGLTexture {
    Rasterine::TextureHandle handle;
};

} // namespace

NBFormat VxNimbrel::makeNimbrelFormat(KWPixelFormat::ChannelOrder order)
{
    return ::makeNimbrelFormat(order);
}

NBRef<NBNode> VxNimbrel::createTextureHandleNode(const Rasterine::TextureHandle& texture, NBFormat format,
                                                 NBGLRenderer* renderer, KWVector2<int> size)
{
    return ::createTextureHandleNode(texture, format, renderer, size);
}

NBRef<NBNode> VxNimbrel::createBitmapNode(const std::shared_ptr<KWBitmap>& bitmap, KWVector2<int> size)
{
    return ::createBitmapNode(bitmap, size);
}

// An identity in 2D adds no node and returns the input. Otherwise the node's filtering depends on
// whether the transform can make the image smaller; lodBias matters only together with highQuality
// and anisotropic.
NBRef<NBNode> VxNimbrel::createTransformNode(const KWMatrix44Tmpl<double>& m, const NBRef<NBNode>& input,
                                             bool highQuality, bool anisotropic, const KWVector2<float>& filterSize,
                                             bool lodBias)
{
    if (m.is2Didentity())
        return input;
    NBRef<NBXForm> node(new NBXForm());
    // The transform is loaded transposed: column by column, as GL matrices are.
    double columns[16];
    // For example, the translation in m[0][3] lands in columns[12] and the perspective term
    // m[3][0] in columns[3].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columns[4 * c + r] = m[r][c];
    NBTransform t;
    t.LoadMatrixd(columns);
    node->SetTransform(t);
    const bool noPerspective = std::abs(m[3][0]) < kTolerance && std::abs(m[3][1]) < kTolerance;
    // Filtering is needed only where several source pixels may fall on one output pixel. An
    // enlargement by 2 skips it and a reduction to 0.5 gets it. Under perspective the scale varies
    // across the image, so the 2 x 2 part alone proves nothing and a high-quality transform is
    // filtered.
    if (!highQuality || (noPerspective && doesNotShrink(m))) {
        node->SetPreFilter(0.0f, 0);
    } else {
        if (anisotropic) {
            node->SetAnisotropy(8.0f);
            if (lodBias) {
                node->SetLodBias(-0.25f);
                node->SetLodFilter(5);
            }
        } else {
            node->SetPreFilter(1.0f, 0);
            node->SetAnisotropy(0.0f);
        }
        node->SetFilterSize(NBVec2f{filterSize.x, filterSize.y});
    }
    if (input)
        node->SetInput(0, input.get());
    return node;
}

NBRef<NBGLTexture> VxNimbrel::bitmapToTexture(NBRef<NBBitmap>& bitmap, NBGLRenderer*)
{
    if (!bitmap)
        return nullptr;
    const NBRect rect = bitmap->GetRect();
    // An empty rectangle such as (0, 0, −1, −1) still gives one texel, because both sides are
    // raised to at least 1.
    const int w = std::max(1, rect.x1 - rect.x0), h = std::max(1, rect.y1 - rect.y0);
    std::vector<NBVec4f> pixels(static_cast<std::size_t>(w) * h);
    bitmap->ReadTile(NBRect{rect.x0, rect.y0, rect.x0 + w, rect.y0 + h}, pixels.data(), w);
    // A thread without a current context borrows one until the method returns. The sentry is
    // declared before the GL objects so that it outlives them, and it must still be in force when
    // the context is recorded in the texture below.
    std::optional<Rasterine::PerThreadContextSentry> sentry;
    if (!Rasterine::currentContext())
        sentry.emplace();
    Rasterine::GL gl;
    Rasterine::TextureDescription desc(kGLTextureRectangle, w, h, kGLRGBA32F);
    NBRef<VxBitmapTexture> texture(new VxBitmapTexture());
    texture->handle = Rasterine::TextureHandle::create(gl, desc);
    texture->handle.texImage2D(gl, 0, kGLRGBA, kGLFloat, pixels.data());
    texture->name = texture->handle.getName();
    texture->target = kGLTextureRectangle;
    texture->internalFormat = kGLRGBA32F;
    texture->format = kNBFormatRGBAFloat;
    texture->rect = rect;
    texture->context = Rasterine::currentContext();
    // The handle stored beside it holds the GL name, so the base texture must not count as its
    // owner too.
    texture->owned = false;
    return NBRef<NBGLTexture>(texture.get());
}

int VxNimbrel::convertPlexaBlendMode(KWBlendMode mode)
{
    const int m = static_cast<int>(mode);
    // Modes outside the table, 0 and 1 included, share operator 9 with the table's own gaps. Mode
    // 2 reads entry 0 and gives 10; mode 48 reads entry 46 and gives 41.
    if (m < 2 || m > 48)
        return 9;
    return kBlendOperators[m - 2];
}

int VxNimbrel::getBlurExtent(float radius)
{
    // A negative or non-finite radius blurs nothing; below -1 the power would
    // be NaN. The extent stays within what a rectangle can hold.
    if (!std::isfinite(radius) || radius < 0.0f)
        radius = 0.0f;
    // Radius 0 gives (1 · 4 − 3) · 3 = 3, so the extent is never below 3; radius 1 gives about
    // 10.8, rounded up to 11.
    const float reach = std::ceil((std::pow(radius + 1.0f, 0.72f) * 4.0f - 3.0f) * 3.0f);
    // The limit is tested before the cast, since converting a float too large for an int is
    // undefined.
    if (!(reach < static_cast<float>(kNBRectLimit)))
        return kNBRectLimit;
    return static_cast<int>(reach);
}

// The node comes back without an input; the caller connects one.
NBRef<NBNode> VxNimbrel::createBlurNode(float first, float second)
{
    NBRef<NBBlur> blur(new NBBlur());
    blur->SetParameter(0, first, second, 0.0f, 0.0f);
    return blur;
}

NBRef<NBNode> VxNimbrel::createColorConformNode(const NBRef<NBNode>& input, const KWColorSpaceHandle& from,
                                                bool fromPremultiplied, const KWColorSpaceHandle& to,
                                                bool toPremultiplied)
{
    // Nothing to draw stays nothing.
    if (!input)
        return input;
    // Within one space only the alpha state can differ, so a premultiply or unpremultiply node is
    // enough, and when that matches as well the input passes through.
    if (KWColorSpaceHandle::isSameColorSpace(from, to)) {
        if (fromPremultiplied == toPremultiplied)
            return input;
        NBRef<NBNode> node;
        if (fromPremultiplied)
            node = new NBUnpremultiply();
        else
            node = new NBPremultiply();
        if (input)
            node->SetInput(0, input.get());
        return node;
    }
    NBRef<NBColorConform> node(new NBColorConform());
    node->SetPremultiplyState(fromPremultiplied, toPremultiplied);
    NBColorGamma a, b;
    // The fixed codes are tried first; a and b hold usable values only when the lookup succeeds.
    if (fixedGamma(KWColorSpaceCache::identifyColorSpace(from), KWColorSpaceCache::identifyColorSpace(to), a, b)) {
        node->SetConversion(a, b);
    } else {
        // Any other pair converts between the spaces themselves; a pair that
        // cannot be converted (logged once) keeps its numbers.
        node->SetConversion(from, to);
        node->SetToneQuality(2);
    }
    if (input)
        node->SetInput(0, input.get());
    return node;
}

// The kind of renderer decides the options: a GL renderer gets no intermediate format here,
// because setUpGLRenderer sets it before each render, while a software renderer gets its format
// and core count here.
void VxNimbrel::initRenderer(NBRenderer* renderer, const VxRenderingTechnology& t)
{
    if (!renderer)
        throw KWNullPointerException();
    if (dynamic_cast<NBGLRenderer*>(renderer)) {
        renderer->SetOption(kOptionConcatenation, t.getDoConcatenation() ? 1 : 0);
        // The minimum can only lower the capability the renderer reports, never raise it.
        if (t.getForceARB())
            renderer->SetOption(kOptionGLCapability, std::min(renderer->GetOption(kOptionGLCapability), 0x60300));
        // A page size of 0 keeps the one the renderer already has.
        if (t.getNimbrelPageSize() != 0)
            renderer->SetOption(kOptionPageSize, t.getNimbrelPageSize());
        if (t.getLogNimbrel()) {
            renderer->SetOption(kOptionLogging, 1);
            renderer->SetOption(kOptionLogging, 2);
        } else {
            renderer->SetOption(kOptionLogging, 0);
        }
        renderer->SetOption(kOptionGraphFileLogging, t.getLogNimbrelDot() ? 2 : 0);
        renderer->SetOption(kOptionPluginRenderTimeLog, t.getLogExtendaRenderTimeEnabled() ? 1 : 0);
        return;
    }
    renderer->SetOption(kOptionSoftwareMode, 1);
    if (t.getLogNimbrel()) {
        renderer->SetOption(kOptionLogging, 1);
        renderer->SetOption(kOptionLogging, 2);
    } else {
        renderer->SetOption(kOptionLogging, 0);
    }
    renderer->SetOption(kOptionGraphFileLogging, t.getLogNimbrelDot() ? 1 : 0);
    renderer->SetOption(kOptionPluginRenderTimeLog, t.getLogExtendaRenderTimeEnabled() ? 1 : 0);
    renderer->SetOption(kOptionCores, t.getNumberOfCoresToUse());
    renderer->SetOption(kOptionIntermediateFormat, 27);
}

// Takes the node by reference and may replace it, which is why the render methods pass a copy of
// their own. The page size chosen here overrides the one from initRenderer.
void VxNimbrel::setUpGLRenderer(NBGLRenderer* renderer, NBFormat format, NBRef<NBNode>& node)
{
    if (!renderer)
        throw KWNullPointerException();
    // With 1 to 300 megabytes, formats below 24 take pages of 800, formats 24 to 26 take 512 and
    // higher ones 400. Other amounts, zero included, leave the page size alone.
    renderer->SetOption(kOptionIntermediateFormat, format);
    // Small texture memory takes smaller pages, the smaller the wider the format.
    if (const int megabytes = renderer->GetMaxTextureMemory(); megabytes > 0 && megabytes <= 300)
        renderer->SetOption(kOptionPageSize, format < 24 ? 800 : format <= 26 ? 512 : 400);
    // A missing node, or one whose domain is null, becomes transparent black, so the render has a
    // graph to draw.
    if (!node || NBRectIsNull(renderer->GetDOD(node.get())))
        node = new NBSolidColor(0.0f, 0.0f, 0.0f, 0.0f);
}

NBFormat VxNimbrel::intermediateFormat(const VxRenderingTechnology& t)
{
    switch (t.getBitsPerChannel()) {
    case 32:
        return kNBFormatRGBAFloat;
    case 16:
        return kNBFormatRGBAHalf;
    // Depths other than 16 and 32 fall back to 8 bits per channel.
    default:
        return kNBFormatRGBA8;
    }
}

std::shared_ptr<KWBitmap> VxNimbrel::renderNodeToBitmap(NBRenderer* renderer, const NBRef<NBNode>& node,
                                                        const KWRect<int>& rect, KWPixelFormat::ChannelOrder order,
                                                        const KWColorSpaceHandle& space,
                                                        const VxRenderingTechnology& technology)
{
    // This test comes before the renderer's, so an empty rectangle yields a 1 x 1 bitmap even
    // without a renderer; with a real rectangle, a null renderer yields a null bitmap.
    if (rect.width < 1 || rect.height < 1)
        return std::make_shared<KWBitmap>(1, 1, order, space, true);
    if (!renderer)
        return nullptr;
    const NBRect r{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    const int bits = technology.getBitsPerChannel();
    if (auto* gl = dynamic_cast<NBGLRenderer*>(renderer)) {
        // The conform only gives the output its format: pixels pass as they
        // are, also those of alpha 0 (data maps keep their channels there,
        // as on the processor).
        NBRef<NBColorConform> conform(new NBColorConform());
        conform->SetOutputPixelFormat(makeNimbrelFormat(order));
        conform->SetPremultiplyState(false, false);
        NBRef<NBNode> top;
        // The lock precedes setUpGLRenderer, which changes options of the renderer, and lasts
        // until the render has returned, so that another user of the lock cannot change them in
        // between.
        VxRendererMutexLocker locker(renderer);
        NBRef<NBNode> graph = node;
        setUpGLRenderer(gl, intermediateFormat(technology), graph);
        // The input is connected only now because setUpGLRenderer may have swapped the graph for
        // the solid colour.
        conform->SetInput(0, graph.get());
        top = conform;
        return RSNimbrel::renderNodeToBitmap(renderer, top.get(), r, order, space, bits);
    }
    VxRendererMutexLocker locker(renderer);
    // On the processor only a missing node is replaced; the domain is not asked.
    NBRef<NBNode> graph = node ? node : NBRef<NBNode>(new NBSolidColor(0.0f, 0.0f, 0.0f, 0.0f));
    return RSNimbrel::renderNodeToBitmap(renderer, graph.get(), r, order, space, bits);
}

Rasterine::TextureHandle VxNimbrel::renderNodeToTexture(NBRenderer* renderer, const NBRef<NBNode>& node,
                                                        const KWRect<int>& rect, KWPixelFormat::ChannelOrder order,
                                                        const KWColorSpaceHandle& space,
                                                        const VxRenderingTechnology& technology)
{
    if (!renderer)
        return {};
    const NBRect r{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    const int bits = technology.getBitsPerChannel();
    // The copy lets the graph be replaced below without touching the caller's node.
    NBRef<NBNode> graph = node;
    VxRendererMutexLocker locker(renderer);
    if (auto* gl = dynamic_cast<NBGLRenderer*>(renderer))
        setUpGLRenderer(gl, intermediateFormat(technology), graph);
    else if (!graph)
        graph = new NBSolidColor(0.0f, 0.0f, 0.0f, 0.0f);
    // A GL render hands its texture over to the caller; a software render is
    // uploaded into a rectangle texture of this thread's context.
    Rasterine::TextureHandle texture = RSNimbrel::renderNodeToTexture(renderer, graph.get(), r, order, bits);
    // Whoever draws the texture later learns which space its pixels are in.
    if (!texture.isNull() && space)
        Rasterine::TextureHandle::getMetaDataMap().set<KWColorSpaceHandle>(
            Rasterine::Private::TextureMetaDataKey(Rasterine::Private::kTextureTagColorSpace, texture.getImpl()),
            space);
    return texture;
}

// Reads the tag renderNodeToTexture stores under the same key, made of the tag and the texture's
// implementation. A null texture, or one without a tag, gives a default handle.
KWColorSpaceHandle VxNimbrel::getTextureColorSpace(const Rasterine::TextureHandle& texture)
{
    KWColorSpaceHandle space;
    if (!texture.isNull())
        Rasterine::TextureHandle::getMetaDataMap().get<KWColorSpaceHandle>(
            Rasterine::Private::TextureMetaDataKey(Rasterine::Private::kTextureTagColorSpace, texture.getImpl()),
            space);
    return space;
}

void VxNimbrel::setRenderQueue(NBRenderQueue* queue)
{
    // Release here pairs with acquire in getRenderQueue: a thread that sees the pointer also sees
    // everything written to the queue before it was set.
    gRenderQueue.store(queue, std::memory_order_release);
}

NBRenderQueue* VxNimbrel::getRenderQueue()
{
    return gRenderQueue.load(std::memory_order_acquire);
}

int VxNimbrel::getMainVirtualScreen()
{
    // Asked once, on the first call, and kept for the life of the process; the language makes this
    // first call safe from several threads.
    static const int screen = NBGLRenderer::GetPrimaryVScreen();
    return screen;
}

KWRect<int> VxNimbrel::convertNBRect(const NBRect& r)
{
    // The null rectangle gets a fixed form with negative sides, so callers can tell it from a real
    // one.
    if (NBRectIsNull(r))
        return KWRect<int>(0, 0, -1, -1);
    // Infinite edges are cut to about ±2^30 so that the subtraction below cannot overflow: the
    // widest result is 1073741822 + 1073741823 = 2147483645, just within an int. Ordinary edges
    // pass unchanged, so −10 to 30 becomes x −10 and width 40.
    const int x0 = std::max(r.x0, -1073741823);
    const int y0 = std::max(r.y0, -1073741823);
    const int x1 = std::min(r.x1, 1073741822);
    const int y1 = std::min(r.y1, 1073741822);
    return KWRect<int>(x0, y0, x1 - x0, y1 - y0);
}
