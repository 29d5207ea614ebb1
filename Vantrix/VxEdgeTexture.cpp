#include <Vantrix/VxEdgeTexture.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMutex.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRenderer.h>
#include <rasterine/GL.h>
#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/core/NBTile.h>

#include <algorithm>
#include <array>
#include <mutex>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

/// The 2-D falloff texture: texel (s, t) = profile[s] × profile[t]. On GL
/// its program reads the profile from its parameters (64 samples).
class VxEdgeTextureNode : public NBGeneratedNode {
public:
    static constexpr int kSlots = 16;

    explicit VxEdgeTextureNode(NBRef<NBArray<float>> profile)
        : NBGeneratedNode(0, kSlots, 0, 0, 0), _profile(std::move(profile))
    {
        const std::size_t n = _profile->GetCount();
        for (int i = 0; i < kSlots; ++i) {
            float v[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k)
                if (std::size_t(4 * i + k) < n)
                    v[k] = (*_profile)[std::size_t(4 * i + k)];
            InitProgramSlot(i, v[0], v[1], v[2], v[3]);
        }
    }

    const char* GetGLSLText() const override
    {
        static const char* const text = vxNodeProgramGLSL("VxEdgeTexture");
        return _profile->GetCount() == std::size_t(4 * kSlots) ? text : nullptr;
    }
    int RenderTile(NBTile* tile) override
    {
        const NBRect r = tile->rect;
        const int n = static_cast<int>(_profile->GetCount());
        for (int y = r.y0; y < r.y1; ++y) {
            NBVec4f* out = tile->OutputRow(y);
            for (int x = r.x0; x < r.x1; ++x) {
                float v = 0.0f;
                if (x >= 0 && y >= 0 && x < n && y < n)
                    v = std::clamp((*_profile)[std::size_t(x)] * (*_profile)[std::size_t(y)], 0.0f, 1.0f);
                out[x - r.x0] = NBVec4f{v, v, v, v};
            }
        }
        return 0;
    }
    NBRect GetDOD(NBRenderer*, int input, NBRect) override
    {
        const int n = static_cast<int>(_profile->GetCount());
        return input == 0 ? NBRectMake4i(0, 0, n, n) : NBRectNull();
    }
    NBRect GetROI(NBRenderer*, int, NBRect) override { return NBRectNull(); }
    const char* GetClassName() const override { return "VxEdgeTexture"; }

private:
    NBRef<NBArray<float>> _profile;
};

} // namespace

namespace {

void checkKernel(int kernel)
{
    if (kernel < VxEdgeTexture::linear || kernel > VxEdgeTexture::smoothStep)
        throw KWIllegalArgumentException("unknown edge kernel");
}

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

NodeCache& nodeCache()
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

struct TextureCache {
    std::array<TextureEntry, 4> entries;
    int last = 0;
    int age = 0;
};

TextureCache& textureCache()
{
    static TextureCache& cache = *new TextureCache;
    return cache;
}

/// The virtual screen of a context: one screen here (every context of the
/// process shares one device).
int virtualScreen(const Rasterine::ContextPtr&) { return 0; }

constexpr unsigned kTexture2D = 0x0DE1, kTextureRect = 0x84F5, kLuminance = 0x1909, kLuminance8 = 0x8040,
                   kUnsignedByte = 0x1401, kUnpackAlignment = 0x0CF5;

Rasterine::TextureHandle uploadKernel(unsigned target, int kernel, int N, double R)
{
    Rasterine::GL gl;
    Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {target, N, N, int(kLuminance8)});
    std::vector<unsigned char> bytes(static_cast<std::size_t>(N) * static_cast<std::size_t>(N));
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            bytes[static_cast<std::size_t>(r) * N + c] = VxEdgeTexture::evalTexel8(r, c, N, R, kernel);
    gl.bindTexture(target, t.getName());
    gl.pixelStorei(kUnpackAlignment, 1);
    gl.texSubImage2D(target, 0, 0, 0, N, N, kLuminance, kUnsignedByte, bytes.data());
    gl.pixelStorei(kUnpackAlignment, 4);
    gl.bindTexture(target, 0);
    return t;
}

} // namespace

KWRecursiveMutex& VxEdgeTexture::getVxEdgeTextureLock()
{
    // Made once, race-free, on first use, and never destroyed: renderers
    // that end while the process exits still take it to leave the caches.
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

Rasterine::TextureHandle VxEdgeTexture::getTexture()
{
    if (_texture.isNull())
        _texture = makeTexture(kTexture2D);
    return _texture;
}

Rasterine::TextureHandle VxEdgeTexture::getTextureRect()
{
    if (_textureRect.isNull())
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
    const double s = R / (N - 3);
    return eval((N - 2 - column) * s, R, kernel) * eval((N - 2 - row) * s, R, kernel);
}

unsigned char VxEdgeTexture::evalTexel8(int row, int column, int N, double R, int kernel)
{
    const double v = std::floor(evalTexel(row, column, N, R, kernel) * 255.0 + 0.5 + 1e-7);
    return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
}

NBRef<NBBitmap> VxEdgeTexture::createNimbrelBitmap(bool floats, int kernel, int N, double R)
{
    checkKernel(kernel);
    NBRef<NBBitmap> b = NBMakeRef<NBBitmap>(NBRectMake4i(0, 0, N, N), floats ? kNBFormatRGBAFloat : kNBFormatRGBA8);
    for (int r = 0; r < N; ++r) {
        unsigned char* row = static_cast<unsigned char*>(b->GetData()) + static_cast<std::size_t>(r) * b->GetRowBytes();
        for (int c = 0; c < N; ++c) {
            if (floats) {
                const float v = static_cast<float>(std::clamp(evalTexel(r, c, N, R, kernel), 0.0, 1.0));
                float* p = reinterpret_cast<float*>(row) + 4 * c;
                p[0] = p[1] = p[2] = p[3] = v;
            } else {
                const unsigned char v = evalTexel8(r, c, N, R, kernel);
                row[4 * c] = row[4 * c + 1] = row[4 * c + 2] = row[4 * c + 3] = v;
            }
        }
    }
    return b;
}

NBRef<NBNode> VxEdgeTexture::createNimbrelNode(NBRenderer*, int kernel)
{
    checkKernel(kernel);
    return NBRef<NBNode>(new VxEdgeTextureNode(createArray(0, kernel)));
}

Rasterine::TextureHandle VxEdgeTexture::createNimbrelTexture(const Rasterine::ContextPtr& context, int kernel, int size,
                                                             double radius)
{
    checkKernel(kernel);
    KWLockGuard<KWRecursiveMutex> hold(getVxEdgeTextureLock());
    TextureCache& cache = textureCache();
    const int screen = virtualScreen(context);
    for (int i = 0; i < 4; ++i) {
        const int k = (cache.last + i) % 4;
        TextureEntry& e = cache.entries[static_cast<std::size_t>(k)];
        if (e.kernel == kernel && e.screen == screen) {
            cache.last = k;
            return e.texture;
        }
    }
    Rasterine::TextureHandle made;
    {
        // Made with the context current; a context made current for this
        // is left again afterwards.
        const bool switchContext = context && !context->isCurrent() && context->makeCurrent();
        made = uploadKernel(kTextureRect, kernel, size, radius);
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
    NodeCache& cache = nodeCache();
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
    for (NodeEntry& e : nodeCache().entries)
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

double VxEdgeTexture::eval(double d, double r, int kernel)
{
    if (d <= 0.0)
        return 1.0;
    if (d >= r)
        return 0.0;
    const double pi = std::numbers::pi;
    switch (kernel) {
    case linear:
        return d < 0.5 ? 1.0 : (d > 1.5 ? 0.0 : 1.5 - d);
    case gaussian: {
        const double c = std::exp(-1.5 * r * r);
        return (std::exp(-1.5 * d * d) - c) / (1.0 - c);
    }
    case sine:
        return d >= 2.0 ? 0.0 : (std::cos(d * pi / 2.0) + 1.0) / 2.0;
    case erfc_filter: {
        const double h = r / 2.0, c = std::erfc(1.5 * h), y = d - h;
        if (y <= -h)
            return 1.0;
        if (y >= h)
            return 0.0;
        return (std::erfc(1.5 * y) - c) / (2.0 * (1.0 - c));
    }
    case inverseSine:
        return d >= 2.0 ? 0.0 : std::sin(d * -0.96875 * pi * 0.25) + 1.0;
    case inverseSineMirrored: {
        if (d >= 2.0)
            return 0.0;
        const double g = static_cast<float>(2.0 - d);
        return std::sin(g * 0.96875 * pi * 0.25);
    }
    case smoothStep: {
        const double t = (2.0 - d) / 2.0, a = std::pow(t, 1.5), b = std::pow(1.0 - t, 1.5);
        return (1.0 - t / 2.0) * (a - t) + t + (0.5 + t / 2.0) * (1.0 - b - t);
    }
    default:
        throw KWIllegalArgumentException("unknown edge kernel");
    }
}

NBRef<NBArray<float>> VxEdgeTexture::createArray(int n, int kernel)
{
    if (n == 0)
        n = getDefaultResolution();
    if (n <= 3)
        throw KWIllegalArgumentException("edge profile needs more than 3 samples");
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<float>(eval((n - 2 - i) * 2.0 / (n - 3), 2.0, kernel));
    return NBMakeRef<NBArray<float>>(std::move(v));
}
