#include <Contourkit/QVShapeEdgeTexture.h>

#include <kernwell/KWMutex.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/fx/NBEdgeKernel.h>
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

namespace {

constexpr int kEntries = 4;
constexpr unsigned kProperty41 = 41;

struct NodeEntry {
    NBRef<NBNode> node;
    std::uint64_t renderer = 0; // serial; 0 empty
    int property41 = 0;
    int kernel = 0;
    int age = 0;
};

struct NodeCache {
    std::array<NodeEntry, kEntries> entries;
    int last = 0;
    int age = 1;
};

// The kernel images made for GL renderers: two entries, the older replaced.
struct SETCache {
    static constexpr int kEmptyKernel = 7;
    struct Entry {
        NBRef<NBNode> node;
        int kernel = kEmptyKernel;
        std::uint64_t renderer = 0; // serial
        std::int32_t size = 0;
        double radius = 0.0;
        std::int32_t age = 0;
    };
    std::array<Entry, 2> entries;
    int last = 0;
    std::int32_t age = 0;
};

void dropRenderer(std::uint64_t serial);

// Never destroyed, as the node cache.
SETCache& textureCache()
{
    static SETCache& cache = *new SETCache;
    return cache;
}

// Never destroyed: renderers that end during exit still report here.
NodeCache& nodeCache()
{
    static NodeCache& cache = []() -> NodeCache& {
        NBRenderer::AddEndListener(&dropRenderer);
        return *new NodeCache;
    }();
    return cache;
}

void dropRenderer(std::uint64_t serial)
{
    KWLockGuard<KWRecursiveMutex> hold(QVShapeEdgeTexture::getQVShapeEdgeTextureLock());
    for (NodeEntry& e : nodeCache().entries)
        if (e.renderer == serial) {
            e.node = NBRef<NBNode>();
            e.renderer = 0;
            e.property41 = 0;
        }
    for (SETCache::Entry& e : textureCache().entries)
        if (e.renderer == serial)
            e = SETCache::Entry();
}

} // namespace

KWRecursiveMutex& QVShapeEdgeTexture::getQVShapeEdgeTextureLock()
{
    static KWRecursiveMutex& lock = *new KWRecursiveMutex;
    return lock;
}

NBRef<NBNode> QVShapeEdgeTexture::createNimbrelNode(Kernel kernel)
{
    const NBRef<NBArray<float>> profile = NBEdgeKernel::createArray(0, kernel);
    const int n = static_cast<int>(profile->GetCount());
    NBRef<NBBitmap> bitmap = NBMakeRef<NBBitmap>(NBRectMake4i(0, 0, n, n), kNBFormatRGBAFloat);
    for (int y = 0; y < n; ++y) {
        float* row = reinterpret_cast<float*>(static_cast<unsigned char*>(bitmap->GetData()) +
                                              static_cast<std::size_t>(y) * bitmap->GetRowBytes());
        for (int x = 0; x < n; ++x) {
            const float v = std::clamp((*profile)[std::size_t(x)] * (*profile)[std::size_t(y)], 0.0f, 1.0f);
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = v;
        }
    }
    return createBitmapNode(bitmap);
}

NBRef<NBNode> QVShapeEdgeTexture::createBitmapNode(const NBRef<NBBitmap>& bitmap)
{
    return NBRef<NBNode>(new NBBitmapLoader(bitmap.get()));
}

NBRef<NBNode> QVShapeEdgeTexture::getNimbrelNode(NBRenderer* renderer, Kernel kernel)
{
    NBEdgeKernel::check(kernel);
    if (!renderer) {
        static std::mutex lock;
        static auto& nodes = *new std::array<NBRef<NBNode>, smoothStep + 1>;
        std::lock_guard<std::mutex> hold(lock);
        NBRef<NBNode>& node = nodes[static_cast<std::size_t>(kernel)];
        if (!node)
            node = createNimbrelNode(kernel);
        return node;
    }
    KWLockGuard<KWRecursiveMutex> hold(getQVShapeEdgeTextureLock());
    NodeCache& cache = nodeCache();
    const std::uint64_t serial = renderer->GetSerial();
    const int property41 = static_cast<int>(renderer->GetProperty(kProperty41));
    for (int i = 0; i < kEntries; ++i) {
        const int k = (cache.last + i) % kEntries;
        const NodeEntry& e = cache.entries[static_cast<std::size_t>(k)];
        if (e.renderer == serial && e.kernel == kernel && e.property41 == property41 && e.node) {
            cache.last = k;
            return e.node;
        }
    }
    NBRef<NBNode> node = createNimbrelNode(kernel);
    int chosen = -1;
    for (int i = 0; i < kEntries; ++i) {
        const int k = (cache.last + i) % kEntries;
        const NodeEntry& e = cache.entries[static_cast<std::size_t>(k)];
        if (e.renderer != 0 && e.renderer != serial)
            continue;
        if (chosen < 0 || e.age < cache.entries[static_cast<std::size_t>(chosen)].age)
            chosen = k;
    }
    if (chosen < 0)
        return node; // four other renderers hold the cache
    NodeEntry& e = cache.entries[static_cast<std::size_t>(chosen)];
    cache.last = chosen;
    e.age = cache.age++;
    e.renderer = serial;
    e.property41 = property41;
    e.kernel = kernel;
    e.node = node;
    return node;
}

NBRef<NBNode> QVShapeEdgeTexture::createNimbrelTexture(Kernel kernel, int size, double radius,
                                                       NBGLRenderer* renderer)
{
    NBEdgeKernel::check(kernel);
    KWLockGuard<KWRecursiveMutex> hold(getQVShapeEdgeTextureLock());
    nodeCache(); // hears renderers end
    SETCache& cache = textureCache();
    const std::uint64_t serial = renderer ? static_cast<NBRenderer*>(renderer)->GetSerial() : 0;
    const int n = static_cast<int>(cache.entries.size());
    for (int i = 0; i < n; ++i) {
        const int k = (cache.last + i) % n;
        const SETCache::Entry& e = cache.entries[static_cast<std::size_t>(k)];
        if (e.node && e.kernel == kernel && e.renderer == serial && e.size == size && e.radius == radius) {
            cache.last = k;
            return e.node;
        }
    }
    NBRef<NBBitmap> bitmap = NBEdgeKernel::createNimbrelBitmap(false, kernel, size, radius);
    NBRef<NBNode> node = createBitmapNode(bitmap);
    int chosen = cache.last;
    for (int i = 1; i < n; ++i) {
        const int k = (cache.last + i) % n;
        if (cache.entries[static_cast<std::size_t>(k)].age < cache.entries[static_cast<std::size_t>(chosen)].age)
            chosen = k;
    }
    SETCache::Entry& e = cache.entries[static_cast<std::size_t>(chosen)];
    cache.last = chosen;
    e.age = ++cache.age;
    e.node = node;
    e.kernel = kernel;
    e.renderer = serial;
    e.size = size;
    e.radius = radius;
    return node;
}

void QVShapeEdgeTexture::clearNodeCacheForRenderer(NBRenderer* renderer)
{
    if (renderer)
        dropRenderer(renderer->GetSerial());
}

QVShapeEdgeTextureFinalizer::~QVShapeEdgeTextureFinalizer() { QVShapeEdgeTexture::clearNodeCacheForRenderer(_renderer); }
