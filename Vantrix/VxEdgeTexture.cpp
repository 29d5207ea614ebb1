#include <Vantrix/VxEdgeTexture.h>


#include <kernwell/KWException.h>
#include <kernwell/KWMutex.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRenderer.h>
#include <rasterine/GL.h>
#include <nimbrel/fx/NBEdgeKernel.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBTexture.h>

#include <algorithm>
#include <array>
#include <mutex>

#include <cmath>
#include <cstdint>
#include <vector>
#include <rasterine/GLConstants.h>

namespace {

/// The float kernel image as a source. Each texel depends on its own
/// position only: marked so before the caches hand it to concurrent
/// renders, which only read it. Readers get it as a tile of what they ask
/// for (transparent beyond the image), never as the image's own pixels, so
/// that a read next to the image's edge does not depend on how far the
/// region asked for reaches.
class VxEdgeKernelLoader : public NBBitmapLoader {
public:
    explicit VxEdgeKernelLoader(NBBitmap* bitmap) : NBBitmapLoader(bitmap) { OrFlags(kNBFlagPointwise); }
    bool GetDirectPixels(NBRect*, const NBVec4f**, int*) override { return false; }
};

/// The cached rectangle texture of the kernel image as a source, row 0 of
/// the texture holding the image's first row (as the processor form).
class VxEdgeKernelTexture : public NBTexture {
public:
    VxEdgeKernelTexture(const Rasterine::TextureHandle& texture, int size)
        : NBTexture(texture, kNBFormatGray8, size, size, true)
    {
        OrFlags(kNBFlagPointwise);
    }
};

} // namespace

namespace {

void checkKernel(int kernel) { NBEdgeKernel::check(kernel); }

/// An entry names its renderer by the renderer's serial, never by a
/// reference: renderers live on the stack as often as on the heap, and one
/// that ends without a finaliser must leave nothing behind that touches it.
struct NodeEntry {
    NBRef<NBNode> node;
    std::uint64_t renderer = 0;
    int property41 = 0;
    int kernel = 0;
    int age = 0;
};

struct NodeCache {
    std::array<NodeEntry, 4> entries;
    int last = 0;
    int age = 1;
};

// The process-wide caches are never destroyed: at exit their nodes and GL
// textures would be released after the libraries they belong to.
void dropEndedRenderer(std::uint64_t serial);

NodeCache& getCache()
{
    static NodeCache& cache = [] () -> NodeCache& {
        NBRenderer::AddEndListener(&dropEndedRenderer);
        return *new NodeCache;
    }();
    return cache;
}

struct TextureEntry {
    Rasterine::TextureHandle texture;
    int kernel = VxEdgeTexture::kNoKernel;
    int age = 0;
    int screen = -1;
};

struct ETCache {
    std::array<TextureEntry, 4> entries;
    int last = 0;
    int age = 0;
};

ETCache& textureCache()
{
    static ETCache& cache = *new ETCache;
    return cache;
}

/// The virtual screen of a context: one screen here (every context of the
/// process shares one device).
int virtualScreen(const Rasterine::ContextPtr&) { return 0; }

constexpr unsigned kTexture2D = Rasterine::GLenums::kTexture2D;
constexpr unsigned kTextureRect = 0x84F5;
constexpr unsigned kLuminance = Rasterine::GLenums::kLuminance;
constexpr unsigned kLuminance8 = Rasterine::GLenums::kLuminance8;
constexpr unsigned kUnsignedByte = Rasterine::GLenums::kUnsignedByte;
constexpr unsigned kUnpackAlignment = Rasterine::GLenums::kUnpackAlignment;

Rasterine::TextureHandle uploadKernel(unsigned target, int kernel, int N, double R)
{
    Rasterine::GL gl;
    Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {target, N, N, int(kLuminance8)});
    std::vector<unsigned char> bytes(static_cast<std::size_t>(N) * static_cast<std::size_t>(N));
    VxEdgeTexture::evalBitmap(bytes.data(), static_cast<std::size_t>(N), 1, N, R, kernel);
    gl.bindTexture(target, t.getName());
    gl.pixelStorei(kUnpackAlignment, 1);
    gl.texSubImage2D(target, 0, 0, 0, N, N, kLuminance, kUnsignedByte, bytes.data());
    gl.pixelStorei(kUnpackAlignment, 4);
    gl.bindTexture(target, 0);
    return t;
}

/// The kernel image with its value in all four 8-bit channels, uploaded
/// into a rectangle texture of the current context, filtered linearly and
/// clamped to its edges.
Rasterine::TextureHandle uploadKernelRGBA(int kernel, int N, double R)
{
    namespace GLe = Rasterine::GLenums;
    Rasterine::GL gl;
    Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {kTextureRect, N, N, int(GLe::kRGBA8)});
    std::vector<unsigned char> bytes(static_cast<std::size_t>(N) * static_cast<std::size_t>(N) * 4);
    VxEdgeTexture::evalBitmap(bytes.data(), static_cast<std::size_t>(N) * 4, 4, N, R, kernel);
    gl.bindTexture(kTextureRect, t.getName());
    gl.texParameteri(kTextureRect, GLe::kTextureMinFilter, GLe::kLinear);
    gl.texParameteri(kTextureRect, GLe::kTextureMagFilter, GLe::kLinear);
    gl.texParameteri(kTextureRect, GLe::kTextureWrapS, GLe::kClampToEdge);
    gl.texParameteri(kTextureRect, GLe::kTextureWrapT, GLe::kClampToEdge);
    gl.texSubImage2D(kTextureRect, 0, 0, 0, N, N, GLe::kRGBA, kUnsignedByte, bytes.data());
    gl.bindTexture(kTextureRect, 0);
    gl.flush();
    return t;
}

} // namespace

KWRecursiveMutex& VxEdgeTexture::getVxEdgeTextureLock()
{
    // Made once, race-free, on first use, and never destroyed: renderers
    // ending on worker threads during the exit of the process still take it.
    static KWRecursiveMutex& lock = *new KWRecursiveMutex;
    return lock;
}

VxEdgeTexture::VxEdgeTexture(int kernel) : _kernel(kernel) {}

VxEdgeTexture::~VxEdgeTexture() = default;

VxEdgeTexture& VxEdgeTexture::getObject(int kernel)
{
    checkKernel(kernel);
    // Filled once, all seven together, by the first caller.
    static const std::array<VxEdgeTexture*, 7> table = [] {
        std::array<VxEdgeTexture*, 7> t{};
        for (int k = 0; k < 7; ++k)
            t[static_cast<std::size_t>(k)] = new VxEdgeTexture(k);
        return t;
    }();
    return *table[static_cast<std::size_t>(kernel)];
}

Rasterine::TextureHandle VxEdgeTexture::getInstance(int kernel) { return getObject(kernel).getTexture(); }

Rasterine::TextureHandle VxEdgeTexture::getInstanceRect(int kernel) { return getObject(kernel).getTextureRect(); }

Rasterine::TextureHandle VxEdgeTexture::makeTexture(unsigned target) const
{
    return uploadKernel(target, _kernel, _resolution, _radius);
}

namespace {

/// Whether a kept texture can be handed out: one of the current context's
/// share group (any, with no context current to make another in).
bool inCurrentGroup(const Rasterine::TextureHandle& texture)
{
    const Rasterine::Context* current = Rasterine::currentContext();
    return !texture.isNull() && (!current || texture.getShareGroup() == current->shareGroup());
}

} // namespace

Rasterine::TextureHandle VxEdgeTexture::getTexture()
{
    if (!inCurrentGroup(_texture))
        _texture = makeTexture(kTexture2D);
    return _texture;
}

Rasterine::TextureHandle VxEdgeTexture::getTextureRect()
{
    if (!inCurrentGroup(_textureRect))
        _textureRect = makeTexture(kTextureRect);
    return _textureRect;
}

void VxEdgeTexture::resetTexture()
{
    _texture = Rasterine::TextureHandle();
    _textureRect = Rasterine::TextureHandle();
}

void VxEdgeTexture::setKernel(int kernel)
{
    if (kernel == _kernel)
        return;
    _kernel = kernel;
    resetTexture();
}

double VxEdgeTexture::evalTexel(int row, int column, int N, double R, int kernel)
{
    return NBEdgeKernel::evalTexel(row, column, N, R, kernel);
}

void VxEdgeTexture::evalBitmap(unsigned char* texels, std::size_t rowBytes, int channels, int N, double R, int kernel)
{
    NBEdgeKernel::evalBitmap(texels, rowBytes, channels, N, R, kernel);
}

void VxEdgeTexture::evalBitmap(float* texels, std::size_t rowBytes, int N, double R, int kernel)
{
    NBEdgeKernel::evalBitmap(texels, rowBytes, N, R, kernel);
}

unsigned char VxEdgeTexture::evalTexel8(int row, int column, int N, double R, int kernel)
{
    return NBEdgeKernel::evalTexel8(row, column, N, R, kernel);
}

NBRef<NBBitmap> VxEdgeTexture::createNimbrelBitmap(bool floats, int kernel, int N, double R)
{
    return NBEdgeKernel::createNimbrelBitmap(floats, kernel, N, R);
}

NBRef<NBNode> VxEdgeTexture::createNimbrelNode(NBRenderer* renderer, int kernel)
{
    checkKernel(kernel);
    constexpr int kSize = 64;
    constexpr double kRadius = 2.0;
    // A GPU renderer on the texture path reads the cached GL texture of its
    // context's screen; the others the float image.
    auto* gl = dynamic_cast<NBGLRenderer*>(renderer);
    if (gl && gl->GetProperty(kNBPropertyEdgeTexturePath) == 0) {
        if (Rasterine::Context* context = gl->GetCurrentContext()) {
            const Rasterine::ContextPtr current(Rasterine::ContextPtr(), context);
            const Rasterine::TextureHandle texture = createNimbrelTexture(current, kernel, kSize, kRadius);
            if (!texture.isNull())
                return NBRef<NBNode>(new VxEdgeKernelTexture(texture, kSize));
        }
    }
    const NBRef<NBBitmap> image = createNimbrelBitmap(true, kernel, kSize, kRadius);
    return NBRef<NBNode>(new VxEdgeKernelLoader(image.get()));
}

Rasterine::TextureHandle VxEdgeTexture::createNimbrelTexture(const Rasterine::ContextPtr& context, int kernel, int size,
                                                             double radius)
{
    checkKernel(kernel);
    KWLockGuard<KWRecursiveMutex> hold(getVxEdgeTextureLock());
    ETCache& cache = textureCache();
    const int screen = virtualScreen(context);
    // A GL name means something in its own share group only: a texture of
    // contexts since torn down (an engine stopped and started again) is no
    // texture of the contexts that ask now.
    const Rasterine::Context* asking = context ? context.get() : Rasterine::currentContext();
    const std::uint64_t group = asking ? asking->shareGroup() : 0;
    for (int i = 0; i < 4; ++i) {
        const int k = (cache.last + i) % 4;
        TextureEntry& e = cache.entries[static_cast<std::size_t>(k)];
        if (e.kernel == kernel && e.screen == screen && e.texture.getShareGroup() == group) {
            cache.last = k;
            return e.texture;
        }
    }
    Rasterine::TextureHandle made;
    {
        // Made with the context current; a context made current for this
        // is left again afterwards.
        const bool switchContext = context && !context->isCurrent() && context->makeCurrent();
        made = uploadKernelRGBA(kernel, size, radius);
        if (switchContext)
            Rasterine::Context::clearCurrent();
    }
    int victim = cache.last;
    for (int i = 0; i < 4; ++i) {
        const int k = (cache.last + i) % 4;
        if (cache.entries[static_cast<std::size_t>(k)].age < cache.entries[static_cast<std::size_t>(victim)].age)
            victim = k;
    }
    TextureEntry& e = cache.entries[static_cast<std::size_t>(victim)];
    cache.last = victim;
    e.age = ++cache.age;
    e.texture = made;
    e.kernel = kernel;
    e.screen = screen;
    return made;
}

NBRef<NBNode> VxEdgeTexture::getNimbrelNode(NBRenderer* renderer, int kernel)
{
    checkKernel(kernel);
    if (!renderer) {
        static std::mutex lock;
        static auto& nodes = *new std::array<NBRef<NBNode>, smoothStep + 1>;
        std::lock_guard<std::mutex> hold(lock);
        NBRef<NBNode>& node = nodes[static_cast<std::size_t>(kernel)];
        if (!node)
            node = createNimbrelNode(nullptr, kernel);
        return node;
    }
    KWLockGuard<KWRecursiveMutex> hold(getVxEdgeTextureLock());
    NodeCache& cache = getCache();
    const int property41 = static_cast<int>(renderer->GetProperty(41));
    for (int i = 0; i < 4; ++i) {
        const int k = (cache.last + i) % 4;
        const NodeEntry& e = cache.entries[static_cast<std::size_t>(k)];
        if (e.renderer == renderer->GetSerial() && e.kernel == kernel && e.property41 == property41 && e.node) {
            cache.last = k;
            return e.node;
        }
    }
    NBRef<NBNode> node = createNimbrelNode(renderer, kernel);
    int chosen = -1;
    for (int i = 0; i < 4; ++i) {
        const int k = (cache.last + i) % 4;
        const NodeEntry& e = cache.entries[static_cast<std::size_t>(k)];
        if (e.renderer != 0 && e.renderer != renderer->GetSerial())
            continue;
        if (chosen < 0 || e.age < cache.entries[static_cast<std::size_t>(chosen)].age)
            chosen = k;
    }
    if (chosen < 0)
        return node; // four other renderers hold the cache
    NodeEntry& e = cache.entries[static_cast<std::size_t>(chosen)];
    cache.last = chosen;
    e.age = cache.age++;
    e.renderer = renderer->GetSerial();
    e.property41 = property41;
    e.kernel = kernel;
    e.node = node;
    return node;
}

namespace {

/// Empties every entry of the renderer with this serial.
void dropEndedRenderer(std::uint64_t serial)
{
    KWLockGuard<KWRecursiveMutex> hold(VxEdgeTexture::getVxEdgeTextureLock());
    for (NodeEntry& e : getCache().entries)
        if (e.renderer == serial) {
            e.node = NBRef<NBNode>();
            e.renderer = 0;
            e.property41 = 0;
        }
}

} // namespace

void VxEdgeTexture::clearNodeCacheForRenderer(NBRenderer* renderer)
{
    if (renderer)
        dropEndedRenderer(renderer->GetSerial());
}

VxEdgeTextureFinalizer::~VxEdgeTextureFinalizer() { VxEdgeTexture::clearNodeCacheForRenderer(_renderer); }

double VxEdgeTexture::eval(double d, double r, int kernel) { return NBEdgeKernel::eval(d, r, kernel); }

NBRef<NBArray<float>> VxEdgeTexture::createArray(int n, int kernel) { return NBEdgeKernel::createArray(n, kernel); }
