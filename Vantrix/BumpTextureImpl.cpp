/*
 * Turns a height or normal picture into a bump or LEAN map and uploads it as a mipmapped texture.
 * start() launches the load and then a job that waits for it, looks in the bitmap cache and, on a
 * miss, renders the map through createBitmap. Rendering goes to the GPU when a context can be had,
 * else to the processor, and both paths build their nodes with bumpNode. makeTexture() waits for
 * the job and uploads its bitmap into the caller's context, so start() has to come first.
 */
#include <Vantrix/BumpTextureImpl.h>

#include <Vantrix/LoadLockCache.h>
#include <Vantrix/SimpleTextureImpl.h>
#include <Vantrix/VxAsyncBitmapLoader.h>
#include <Vantrix/VxCachingDelegate.h>
#include <Vantrix/VxNBRendererPool.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>
#include <Vantrix/VxSolidUtils.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorLuminance.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWRect.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBTexture.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSContext.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

constexpr unsigned kTexture2D = Rasterine::GLenums::kTexture2D;
constexpr unsigned kTextureRect = Rasterine::GLenums::kTextureRectangle;

/// Bump renders take turns, whatever the thread and its context.
std::mutex& bumpRenderMutex()
{
    // Allocated once and never destroyed, so jobs still running while the program's statics are
    // torn down can lock it.
    static std::mutex* const mutex = new std::mutex();
    return *mutex;
}

/// The bump or LEAN node over a source node: built from the heights or the
/// normals, then the LEAN map the kind asks for.
NBRef<NBNode> bumpNode(NBRef<NBNode> node, const KWBitmap& source, const VxBumpTextureInfo& info)
{
    // The luminance weights reduce a colour to one height and follow the source's own colour
    // space; the normal map branch does not use them.
    const KWVector3<double> lc = KWGetColorSpaceLuminanceCoefficients(source.getColorSpace());
    const float weights[3] = {static_cast<float>(lc.x), static_cast<float>(lc.y), static_cast<float>(lc.z)};
    node = info.heightMap ? VxSolidUtils::createBumpMapFromHeightMap(node, source.getWidth(), source.getHeight(),
                                                                     info.strength, info.invert, weights)
                          : VxSolidUtils::createBumpMapFromNormalMap(node, info.invert);
    // LEAN maps are derived from the finished bump node, so this step comes second. Kind 1 keeps
    // the bump node itself.
    if (info.kind == 2)
        node = VxSolidUtils::createLean1MapFromBumpMap(node);
    else if (info.kind == 3)
        node = VxSolidUtils::createLean2MapFromBumpMap(node);
    return node;
}

/// The source in an order uploaded as red, green, blue and alpha: others
/// spread to four floats (a grey picture's grey in red, green and blue,
/// alpha 1 without one), so that its texture reads as its processor node.
std::shared_ptr<KWBitmap> fourChannels(const std::shared_ptr<KWBitmap>& source)
{
    const KWPixelFormat format = source->getPixelFormat();
    switch (format.getChannelOrder()) {
    case KWPixelFormat::kRGBA8:
    case KWPixelFormat::kRGBA16:
    case KWPixelFormat::kRGBAHalf:
    case KWPixelFormat::kRGBAFloat:
        // This is the caller's own bitmap, not a copy, so the result must be treated as read-only.
        return source; // uploaded as it is
    default:
        break;
    }
    auto spread = std::make_shared<KWBitmap>(source->getWidth(), source->getHeight(), KWPixelFormat::kRGBAFloat,
                                             source->getColorSpace(), source->isPremultiplied());
    const int bytes = format.getBytesPerPixel();
    for (int y = 0; y < source->getHeight(); ++y) {
        const unsigned char* in = source->getRowAddress(y);
        auto* out = reinterpret_cast<float*>(spread->getRowAddress(y));
        // Input advances by the format's pixel size and output by four floats: with 2-byte pixels,
        // x = 3 reads at byte 6 and writes from float 12. Rows are addressed one by one, so the
        // two bitmaps may have different row strides.
        for (int x = 0; x < source->getWidth(); ++x)
            KWPixelFormat::readRGBA(in + static_cast<std::size_t>(x) * bytes, format.getChannelOrder(), out + 4 * x);
    }
    return spread;
}

/// The source uploaded into a rectangle texture of the current context,
/// sampled linearly and clamped to its edges.
Rasterine::TextureHandle uploadSource(Rasterine::GL& gl, const KWBitmap& source)
{
    // Rectangle textures have no mipmaps, so the minifying filter must be a plain one; linear is
    // set below. The context has to be current already, and texture unit 0 is left active with
    // nothing bound to the rectangle target.
    Rasterine::TextureHandle texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(kTextureRect, source.getWidth(), source.getHeight(), GLe::kRGBA16F));
    gl.activeTexture(GLe::kTexture0);
    gl.bindTexture(kTextureRect, texture.getName());
    gl.texParameteri(kTextureRect, GLe::kTextureMagFilter, GLe::kLinear);
    gl.texParameteri(kTextureRect, GLe::kTextureMinFilter, GLe::kLinear);
    gl.texParameteri(kTextureRect, GLe::kTextureWrapS, GLe::kClampToEdge);
    gl.texParameteri(kTextureRect, GLe::kTextureWrapT, GLe::kClampToEdge);
    SimpleTextureImpl::upload(gl, kTextureRect, source);
    gl.bindTexture(kTextureRect, 0);
    return texture;
}

} // namespace

BumpTextureImpl::BumpTextureImpl(const KWURL& f, const VxBumpTextureInfo& i)
    : VxTextureFactoryImpl(getBumpTextureHash(f, i)), file(f), info(i)
{
}

// The future comes from std::async, so releasing the last reference to its state blocks until the
// job ends. Destroying this object may therefore wait for a map still being built.
BumpTextureImpl::~BumpTextureImpl() = default;

void BumpTextureImpl::start()
{
    // Heights are read as sRGB gray; normals as they are stored.
    if (info.heightMap) {
        const KWColorSpaceHandle srgb = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB);
        // The hash takes in the pixel format and colour space, so the same file read as heights
        // and as normals gets separate keys.
        _source = VxLoadBitmapAsync(getSimpleTextureHash(file, KWPixelFormat::kGrayHalf, srgb), file,
                                    KWPixelFormat::kGrayHalf, srgb, true)
                      .share();
    } else {
        _source = VxLoadBitmapAsync(getSimpleTextureHash(file, KWPixelFormat::kRGBAHalf, KWColorSpaceHandle()),
                                    file, KWPixelFormat::kRGBAHalf, KWColorSpaceHandle(), true)
                      .share();
    }
    // The job receives its own copy of the shared future and waits on it in its own thread, so
    // start() does not wait for the picture here.
    _bump = VxCreateBumpBitmapAsync(key, _source, info).share();
}

std::shared_ptr<KWBitmap> BumpTextureImpl::createBitmap(const std::shared_ptr<KWBitmap>& source,
                                                        const VxBumpTextureInfo& info)
{
    if (!source)
        return nullptr;
    // Other kinds need no map, so the loaded picture is handed on as the same object.
    if (info.kind < 1 || info.kind > 3)
        return source;
    // Null here means only that the GPU path had no context to use. A failed render throws instead
    // and does not fall through to the processor.
    if (std::shared_ptr<KWBitmap> drawn = createBitmapOnGPU(source, info))
        return drawn;
    // No GL context can be had here: the same nodes on the processor.
    return createBitmapOnCPU(source, info);
}

std::shared_ptr<KWBitmap> BumpTextureImpl::createBitmapOnGPU(const std::shared_ptr<KWBitmap>& source,
                                                             const VxBumpTextureInfo& info)
{
    if (!source || info.kind < 1 || info.kind > 3)
        return nullptr;
    Rasterine::Context* context = nullptr;
    // Only the search for a context is guarded: a KWException there becomes a null result and so
    // the processor path. Exceptions from the upload or the render go on to the caller.
    try {
        if (Rasterine::contextsAvailable())
            context = Rasterine::getPerThreadContext();
    } catch (const KWException&) {
        context = nullptr;
    }
    if (!context)
        return nullptr;
    const int width = source->getWidth(), height = source->getHeight();
    // Must come before any GL call. Being declared before the texture, it is also destroyed after
    // it, so the context is still current when the local handle is released.
    const Rasterine::CurrentContextSentry current(context);
    Rasterine::GL gl;
    const std::shared_ptr<KWBitmap> pixels = fourChannels(source);
    const Rasterine::TextureHandle texture = uploadSource(gl, *pixels);
    VxRenderingTechnology technology;
    technology.setIsCPU(false);
    technology.setBitDepth(KWBitDepth::k16Bit);
    std::shared_ptr<KWBitmap> out;
    {
        // Held from choosing the screen until the pixels are read back. The renderer and the node
        // are declared after the lock, so they are released before the next render can begin; the
        // source upload above stays outside it.
        std::lock_guard<std::mutex> lock(bumpRenderMutex());
        const int screen = VxNimbrel::getMainVirtualScreen();
        RSContext::setVirtualScreen(context, screen);
        std::shared_ptr<NBGLRenderer> renderer = VxNBRendererPool::instance().acquireHW(nullptr, screen);
        VxNimbrel::initRenderer(renderer.get(), technology);
        // Half floats between the passes match the source texture and the result, so values are
        // not squeezed into 8 bits on the way.
        renderer->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAHalf);
        // Row 0 of the texture holds the source's first row.
        NBRef<NBNode> node = bumpNode(NBMakeRef<NBTexture>(texture, kNBFormatRGBAHalf, width, height, true), *source,
                                      info);
        out = VxNimbrel::renderNodeToBitmap(
            renderer.get(), node, KWRect<int>(0, 0, width, height), KWPixelFormat::kRGBAHalf,
            KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), technology);
    }
    // Returning null would read as "no context" in createBitmap and quietly start the processor
    // path, so a failure has to throw.
    if (!out)
        KW_THROW(KWException, "the bump map of a texture could not be rendered");
    return out;
}

std::shared_ptr<KWBitmap> BumpTextureImpl::createBitmapOnCPU(const std::shared_ptr<KWBitmap>& source,
                                                             const VxBumpTextureInfo& info)
{
    if (!source || info.kind < 1 || info.kind > 3)
        return nullptr;
    const int width = source->getWidth(), height = source->getHeight();
    // Takes the source in its own channel order, without fourChannels. Size, output format and
    // colour space match the GPU path, so callers can use either result alike. It needs neither a
    // context nor the render mutex.
    NBRef<NBNode> node = bumpNode(VxNimbrel::createBitmapNode(source, KWVector2<int>(width, height)), *source, info);
    VxRenderingTechnology technology;
    technology.setIsCPU(true);
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    VxNimbrel::initRenderer(renderer.get(), technology);
    std::shared_ptr<KWBitmap> out = VxNimbrel::renderNodeToBitmap(
        renderer.get(), node, KWRect<int>(0, 0, width, height), KWPixelFormat::kRGBAHalf,
        KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), technology);
    if (!out)
        KW_THROW(KWException, "the bump map of a texture could not be rendered");
    return out;
}

Rasterine::TextureHandle BumpTextureImpl::makeTexture(Rasterine::GL& gl)
{
    // Blocks until the job is done and rethrows whatever it threw. Without a start() the future is
    // not valid, and that case, like a null bitmap, gives an empty handle.
    const std::shared_ptr<KWBitmap> bitmap = _bump.valid() ? _bump.get() : nullptr;
    if (!bitmap)
        return Rasterine::TextureHandle();
    Rasterine::TextureHandle texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(kTexture2D, bitmap->getWidth(), bitmap->getHeight(), GLe::kRGBA16F));
    gl.activeTexture(GLe::kTexture0);
    gl.bindTexture(kTexture2D, texture.getName());
    gl.texParameteri(kTexture2D, GLe::kTextureMagFilter, GLe::kLinear);
    gl.texParameteri(kTexture2D, GLe::kTextureMinFilter, GLe::kLinearMipmapLinear);
    gl.texParameteri(kTexture2D, GLe::kTextureWrapS, GLe::kClampToEdge);
    gl.texParameteri(kTexture2D, GLe::kTextureWrapT, GLe::kClampToEdge);
    gl.texParameteri(kTexture2D, GLe::kTextureBaseLevel, 0);
    // Levels 0 to 7 are used: a picture 1024 wide goes down to 8 texels at level 7.
    gl.texParameteri(kTexture2D, GLe::kTextureMaxLevel, 7);
    // Has to be set before the upload, because the smaller levels are generated when level 0 is
    // written. The mipmap filter above depends on them.
    gl.texParameteri(kTexture2D, GLe::kGenerateMipmap, 1);
    // The anisotropy parameter belongs to this extension; setting it without support would raise a
    // GL error.
    if (gl.hasExtension("GL_EXT_texture_filter_anisotropic"))
        gl.texParameterf(kTexture2D, GLe::kTextureMaxAnisotropy, 8.0f);
    SimpleTextureImpl::upload(gl, kTexture2D, *bitmap);
    gl.bindTexture(kTexture2D, 0);
    return texture;
}

namespace {

// One bump job: the host's bitmap cache, then the key's load lock and the
// cache again before the map is built and added.
struct VxAsyncBumpBitmapCreator {
    // The job owns copies of all it needs, so it does not refer back to the BumpTextureImpl that
    // started it.
    KWHash128 key;
    std::shared_future<std::shared_ptr<KWBitmap>> source;
    VxBumpTextureInfo info;

    std::shared_ptr<KWBitmap> operator()() const
    {
        if (std::shared_ptr<KWBitmap> hit = VxCachingDelegateGetBitmap(key))
            return hit;
        // Kept until the function returns, so a second job for the same key waits here while the
        // first builds, then finds the map in the cache. The lookup before it lets hits skip the
        // lock.
        auto sentry = LoadLockCache::instance().getLock(key);
        if (std::shared_ptr<KWBitmap> hit = VxCachingDelegateGetBitmap(key))
            return hit; // another job made it meanwhile
        const auto start = std::chrono::steady_clock::now();
        // The wait for the source and for the render mutex falls inside the measured time, so the
        // seconds given to the cache can exceed the drawing alone.
        std::shared_ptr<KWBitmap> bitmap = BumpTextureImpl::createBitmap(source.valid() ? source.get() : nullptr, info);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        // A null result is not cached, so a later job for the key tries again.
        if (bitmap)
            VxCachingDelegateAddBitmap(bitmap, key, seconds.count());
        return bitmap;
    }
};

} // namespace

std::future<std::shared_ptr<KWBitmap>> VxCreateBumpBitmapAsync(const KWHash128& key,
                                                               std::shared_future<std::shared_ptr<KWBitmap>> source,
                                                               const VxBumpTextureInfo& info)
{
    // The launch policy starts the job at once on another thread rather than at the first get().
    // The returned future must be kept, since destroying it unshared blocks until the job is
    // finished.
    return std::async(std::launch::async, VxAsyncBumpBitmapCreator{key, std::move(source), info});
}
