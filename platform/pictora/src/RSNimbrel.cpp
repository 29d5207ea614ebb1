/*
 * Connects the node graph and its renderers with KWBitmap pixels and GL textures, in both
 * directions. The create functions wrap a bitmap or texture as a source node, optionally moved and
 * cropped; the render functions evaluate a node over a rectangle into a new bitmap or texture.
 * Both renderers are made on demand and shared by the process, so a render holds the renderer's
 * mutex and changes its intermediate format just for its own duration. A failed render comes back
 * as a null result.
 */
#include <pictora/RSNimbrel.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/fx/Effectry.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBColorClamp.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBTexture.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBTransform.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/RSContext.h>
#include <rasterine/TextureHandle.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <rasterine/GLConstants.h>

namespace {

constexpr unsigned kGLTextureRectangle = Rasterine::GLenums::kTextureRectangle;
constexpr unsigned kGLRGBA = Rasterine::GLenums::kRGBA;
constexpr unsigned kGLFloat = Rasterine::GLenums::kFloat;
constexpr int kGLRGBA8 = Rasterine::GLenums::kRGBA8;
constexpr int kGLRGBA16 = Rasterine::GLenums::kRGBA16;
constexpr int kGLRGBA16F = Rasterine::GLenums::kRGBA16F;
constexpr int kGLRGBA32F = Rasterine::GLenums::kRGBA32F;

// The GL internal format a texture of the graph format is made with.
int rsInternalFormatOf(NBFormat format)
{
    // Half-float grey also gets a four-channel texture, as no single-channel format is used here.
    // Formats not listed, the 8-bit ones among them, fall to RGBA8.
    switch (format) {
    case kNBFormatRGBA16:
        return kGLRGBA16;
    case kNBFormatRGBAHalf:
    case kNBFormatGrayHalf:
        return kGLRGBA16F;
    case kNBFormatRGBAFloat:
    case kNBFormatARGBFloat:
        return kGLRGBA32F;
    default:
        return kGLRGBA8;
    }
}

// Moves first and crops second, so crop is given in the coordinates after the move. With origin
// (10, 20), source pixel (0, 0) lands at (10, 20), and a crop starting there keeps it. A zero
// origin or a null crop adds no node, and a null node is passed through.
NBRef<NBNode> rsPlaced(NBRef<NBNode> node, KWVector2<int> origin, const NBRect* crop)
{
    if (!node)
        return node;
    if (origin.x != 0 || origin.y != 0) {
        const double h[9] = {1, 0, static_cast<double>(origin.x), 0, 1, static_cast<double>(origin.y), 0, 0, 1};
        NBTransform t;
        t.SetH(h);
        NBRef<NBXForm> move = NBMakeRef<NBXForm>();
        move->SetTransform(t);
        move->SetInput(0, node);
        node = move;
    }
    if (crop) {
        NBRef<NBCrop> cut = NBMakeRef<NBCrop>(crop->x0, crop->y0, crop->x1, crop->y1);
        cut->SetInput(0, node);
        node = cut;
    }
    return node;
}

} // namespace

RSNimbrel::RSNimbrel()
{
    RSAddPurge([this] { purge(); }, 100);
}

RSNimbrel& RSNimbrel::Instance()
{
    // Never destroyed: purge functions registered with the graphics library
    // may run until the process ends.
    static RSNimbrel* instance = new RSNimbrel();
    return *instance;
}

// The CPU renderer is made on first request. The GL one is tried once: a failure is remembered, so
// later calls return null without testing again or repeating the message. Callers must therefore
// expect null when cpu is false.
NBRef<NBRenderer> RSNimbrel::acquireRenderer(bool cpu)
{
    std::lock_guard lock(_mutex);
    if (cpu) {
        if (!_cpu)
            _cpu = NBMakeRef<NBCPURenderer>();
        return NBRef<NBRenderer>(_cpu.get());
    }
    if (!_glTried) {
        _glTried = true;
        std::string why;
        if (Rasterine::contextsAvailable(&why))
            _gl = NBMakeRef<NBGLRenderer>();
        else
            std::fprintf(stderr, "no GL renderer: %s\n", why.c_str());
    }
    return NBRef<NBRenderer>(_gl.get());
}

void RSNimbrel::purge()
{
    // The reference is copied under the lock and used outside it, so a long purge doesn't block
    // acquireRenderer and the renderer stays alive meanwhile.
    NBRef<NBCPURenderer> cpu;
    {
        std::lock_guard lock(_mutex);
        cpu = _cpu;
    }
    if (cpu)
        cpu->Purge();
}

// Returns null for a missing renderer, a channel order with no graph format, or a failed render.
// An empty rectangle is not a failure: it gives a 1 × 1 bitmap without rendering.
std::shared_ptr<KWBitmap> RSNimbrel::renderNodeToBitmap(NBRenderer* renderer, NBNode* node, NBRect rect,
                                                        KWPixelFormat::ChannelOrder order,
                                                        const KWColorSpaceHandle& space, int bitDepth)
{
    const NBFormat format = makeFormat(order);
    if (!renderer || format == kNBFormatNone)
        return nullptr;
    rect = NBRectCanonical(rect);
    if (rect.Width() < 1 || rect.Height() < 1)
        return std::make_shared<KWBitmap>(1, 1, order, space, true);
    auto bitmap = std::make_shared<KWBitmap>(rect.Width(), rect.Height(), order, space, true);
    NBRendererOutput out;
    out.node = node;
    out.rect = rect;
    out.format = format;
    out.location = kNBBufferMainMemory;
    // The graph bitmap points into the KWBitmap's own memory, so the renderer writes the result in
    // place and no copy follows. Handing over the shared pointer as storage keeps that memory
    // alive for as long as the graph bitmap needs it.
    out.bitmap = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), rect, format);
    out.bitmap->SetStorage(bitmap);
    // The lock must be declared before the sentry. Destruction runs in reverse, so the old
    // intermediate format is put back while the mutex is still held and no other render sees the
    // temporary one.
    std::lock_guard lock(renderer->GetMutex());
    IntermediateFormatSentry sentry(renderer, intermediateFormat(bitDepth));
    // Starts as a failure code, so a render that throws ends in the null return below.
    int status = 2;
    try {
        status = renderer->RenderNode(out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rendering a node to a bitmap threw: %s\n", e.what());
    }
    if (status != 0)
        return nullptr;
    return bitmap;
}

Rasterine::TextureHandle RSNimbrel::adoptOutputTexture(const NBGLTexture& texture)
{
    Rasterine::Context* context = static_cast<Rasterine::Context*>(texture.context);
    // Looks for an existing handle first, so a texture name already known in this context doesn't
    // get a second owner. Just a newly wrapped name is taken over, and if that fails the result is
    // a null handle.
    Rasterine::TextureHandle handle = Rasterine::TextureHandle::find(texture.name, context);
    if (handle.isNull()) {
        Rasterine::TextureDescription desc(texture.target, texture.rect.Width(), texture.rect.Height(),
                                           static_cast<int>(texture.internalFormat), context);
        handle = Rasterine::TextureHandle::wrap(texture.name, desc);
        if (handle.takeOwnershipOfTexture() != 0)
            return {};
    }
    return handle;
}

Rasterine::TextureHandle RSNimbrel::renderNodeToTexture(NBRenderer* renderer, NBNode* node, NBRect rect,
                                                        KWPixelFormat::ChannelOrder order, int bitDepth)
{
    const NBFormat format = makeFormat(order);
    rect = NBRectCanonical(rect);
    // Unlike the bitmap version, an empty rectangle gives a null handle here.
    if (!renderer || format == kNBFormatNone || rect.Width() < 1 || rect.Height() < 1)
        return {};
    try {
        if (auto* gl = dynamic_cast<NBGLRenderer*>(renderer)) {
            NBRendererOutput out;
            out.node = node;
            out.rect = rect;
            out.format = format;
            out.location = kNBBufferGLTexture;
            {
                // The inner scope releases the renderer before its texture is adopted; the sentry
                // again restores the format under the lock.
                std::lock_guard lock(renderer->GetMutex());
                IntermediateFormatSentry sentry(renderer, intermediateFormat(bitDepth));
                if (gl->RenderNode(out) != 0 || !out.texture)
                    return {};
            }
            return adoptOutputTexture(*out.texture);
        }
        // The CPU renderer: float pixels, uploaded into a rectangle texture of
        // the calling thread's context.
        NBRendererOutput out;
        out.node = node;
        out.rect = rect;
        // Rendered as float whatever the order. The requested format decides just the texture's
        // internal format, and GL converts during the upload: for kNBFormatRGBA16, float pixels go
        // into an RGBA16 texture.
        out.format = kNBFormatRGBAFloat;
        out.location = kNBBufferMainMemory;
        out.bitmap = NBMakeRef<NBBitmap>(rect, kNBFormatRGBAFloat);
        {
            std::lock_guard lock(renderer->GetMutex());
            IntermediateFormatSentry sentry(renderer, intermediateFormat(bitDepth));
            if (renderer->RenderNode(out) != 0)
                return {};
        }
        Rasterine::Context* current = Rasterine::currentContext();
        // Filled just when the thread has no current context. It is declared outside the if so
        // that the thread's own context stays current until the upload is done, and then the
        // previous state returns.
        std::optional<Rasterine::PerThreadContextSentry> sentry;
        if (!current)
            sentry.emplace();
        Rasterine::GL gl;
        Rasterine::TextureDescription desc(kGLTextureRectangle, rect.Width(), rect.Height(), rsInternalFormatOf(format));
        Rasterine::TextureHandle handle = Rasterine::TextureHandle::create(gl, desc);
        handle.texImage2D(gl, 0, kGLRGBA, kGLFloat, out.bitmap->GetData());
        return handle;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rendering a node to a texture threw: %s\n", e.what());
        return {};
    }
}

NBRef<NBNode> RSNimbrel::createTextureNode(const Rasterine::TextureHandle& texture, NBRenderer*,
                                           KWVector2<int> origin, bool flipped, const NBRect* crop)
{
    if (texture.isNull() || texture.getWidth() < 1 || texture.getHeight() < 1)
        return nullptr;
    // Internal formats other than the three below are treated as RGBA8.
    NBFormat format = kNBFormatRGBA8;
    switch (texture.getInternalFormat()) {
    case kGLRGBA32F:
        format = kNBFormatRGBAFloat;
        break;
    case kGLRGBA16F:
        format = kNBFormatRGBAHalf;
        break;
    case kGLRGBA16:
        format = kNBFormatRGBA16;
        break;
    default:
        break;
    }
    NBRef<NBNode> source = NBMakeRef<NBTexture>(texture, format, texture.getWidth(), texture.getHeight(), flipped);
    return rsPlaced(source, origin, crop);
}

NBRef<NBNode> RSNimbrel::createBitmapNode(const std::shared_ptr<KWBitmap>& bitmap, KWVector2<int> origin,
                                          bool flipped, const NBRect* crop)
{
    if (!bitmap || bitmap->getWidth() < 1 || bitmap->getHeight() < 1)
        return nullptr;
    const NBFormat format = makeFormat(bitmap->getChannelOrder());
    if (format == kNBFormatNone)
        return nullptr;
    // The origin goes into the bitmap's rectangle: a 100 × 50 bitmap at (10, 20) covers (10, 20)
    // to (110, 70).
    const NBRect rect{origin.x, origin.y, origin.x + bitmap->getWidth(), origin.y + bitmap->getHeight()};
    NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), rect, format);
    pixels->SetStorage(bitmap);
    // A zero origin is passed because the rectangle already holds it. Passing origin again would
    // move the image twice, from (10, 20) to (20, 40).
    return rsPlaced(NBMakeRef<NBBitmapLoader>(pixels.get(), flipped), KWVector2<int>{0, 0}, crop);
}

NBRef<NBNode> RSNimbrel::createBitmapNode(int width, int height, KWVector2<int> origin, bool flipped,
                                          const NBRect* crop)
{
    if (width < 1 || height < 1)
        return nullptr;
    const NBRect rect{origin.x, origin.y, origin.x + width, origin.y + height};
    NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(rect, kNBFormatRGBA8); // zeroed: transparent
    return rsPlaced(NBMakeRef<NBBitmapLoader>(pixels.get(), flipped), KWVector2<int>{0, 0}, crop);
}

// Maps y to y0 + y1 - y, which mirrors the region onto itself: for y0 = 10 and y1 = 30, 10 becomes
// 30 and 25 becomes 15. The node is returned without an input, which the caller has to connect.
NBRef<NBNode> RSNimbrel::createVerticalFlipNode(NBRect region)
{
    region = NBRectCanonical(region);
    const double h[9] = {1, 0, 0, 0, -1, static_cast<double>(region.y0) + region.y1, 0, 0, 1};
    NBTransform t;
    t.SetH(h);
    NBRef<NBXForm> flip = NBMakeRef<NBXForm>();
    flip->SetTransform(t);
    flip->SetPreFilter(0.0f, 0);
    return flip;
}

NBFormat RSNimbrel::makeFormat(KWPixelFormat::ChannelOrder order) { return makeNimbrelFormat(order); }

// A channel count other than 1 is treated as four channels. 16 bits means half float, and there
// alphaFirst has no effect. 32-bit grey has no format and gives kNBFormatNone, as do other depths.
NBFormat RSNimbrel::convertBitsPerChannel(int bitsPerChannel, int channels, bool alphaFirst)
{
    const bool grey = channels == 1;
    switch (bitsPerChannel) {
    case 8:
        return grey ? kNBFormatGray8 : alphaFirst ? kNBFormatARGB8 : kNBFormatRGBA8;
    case 16:
        return grey ? kNBFormatGrayHalf : kNBFormatRGBAHalf;
    case 32:
        return grey ? kNBFormatNone : alphaFirst ? kNBFormatARGBFloat : kNBFormatRGBAFloat;
    default:
        return kNBFormatNone;
    }
}

// Depths other than 16 and 32 fall back to 8 bits, so 10 gives RGBA8.
NBFormat RSNimbrel::intermediateFormat(int bitDepth)
{
    if (bitDepth == 32)
        return kNBFormatRGBAFloat;
    if (bitDepth == 16)
        return kNBFormatRGBAHalf;
    return kNBFormatRGBA8;
}

bool RSNimbrel::needsClamp(KWPixelFormat::ChannelOrder order)
{
    // A range test that relies on the enumerators' order: a value added between kGray8 and kRGBA16
    // would be clamped too.
    return order >= KWPixelFormat::kGray8 && order <= KWPixelFormat::kRGBA16;
}

// Returns the node itself, null included, when there is nothing to clamp; otherwise the result is
// a new node with the given one as its input.
NBRef<NBNode> RSNimbrel::clampIfNeeded(const NBRef<NBNode>& node, KWPixelFormat::ChannelOrder order)
{
    if (!node || !needsClamp(order))
        return node;
    NBRef<NBColorClamp> clamp = NBMakeRef<NBColorClamp>();
    clamp->SetInput(0, node);
    return clamp;
}

namespace {

template <class T>
NBRef<NBTransform> rsTransformOf(const KWMatrix44Tmpl<T>& m)
{
    // The matrix is held row by row; the graph loads GL's column-major order.
    double columnMajor[16];
    // Element (r, c) goes to index c * 4 + r, so m(0, 3) lands at index 12, where GL keeps the x
    // translation.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columnMajor[c * 4 + r] = static_cast<double>(m(r, c));
    NBRef<NBTransform> t = NBMakeRef<NBTransform>();
    t->LoadMatrixd(columnMajor);
    return t;
}

} // namespace

NBRef<NBTransform> RSNimbrel::convertKWMatrix44(const KWMatrix44& matrix) { return rsTransformOf(matrix); }

NBRef<NBTransform> RSNimbrel::convertKWMatrix44(const KWMatrix44f& matrix) { return rsTransformOf(matrix); }

// The option belongs to the shared renderer, so its mutex must be held for the sentry's whole
// life. With a null renderer both ends do nothing.
RSNimbrel::IntermediateFormatSentry::IntermediateFormatSentry(NBRenderer* renderer, int format) : _renderer(renderer)
{
    if (!_renderer)
        return;
    _previous = _renderer->GetOption(kNBOptionIntermediateFormat);
    _renderer->SetOption(kNBOptionIntermediateFormat, format);
}

RSNimbrel::IntermediateFormatSentry::~IntermediateFormatSentry()
{
    // Runs on early returns and exceptions too, so a failed render doesn't leave its format behind
    // for the next one.
    if (_renderer)
        _renderer->SetOption(kNBOptionIntermediateFormat, _previous);
}
