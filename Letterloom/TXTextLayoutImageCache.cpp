// What a text layer remembers of its cached glyph images: which may be
// cached at all, the pixel rectangle of each by its content hash, the images
// stored in the current build, and the look-up and store of the images in
// the render cache.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/RSInfo.h>
#include <rasterine/RSTexture.h>

#include <algorithm>
#include <mutex>

namespace {

// The largest texture side while no GL context tells one.
constexpr int kTextureSideWithoutContext = 16384;
// Inclusive limit, 4 MiB, held against the size shouldCacheTexture works out. At 8 bits a channel
// a 1024 by 1024 image comes to exactly this number and is still kept.
constexpr double kMaxCachedBytes = 4194304.0;
// Below this version the glyph glow with a colour source of its own is
// drawn anew every time.
constexpr double kCacheGlowVersion = 4.0;
// The renderer property that, when set, forbids keeping what it rendered.
constexpr int kCacheRendererDeclines = 13;

using TxLock = std::lock_guard<QVLockingGroupMutex>;

// Decides which half of a CachedGlyphImage is filled and looked for, the bitmap or the texture.
// Look-up, store and node building all ask here, so an image is searched for in the form it was
// stored in.
bool cacheOnCPU(const QVRenderParams& params)
{
    return params.getRenderingTechnology().getIsCPU();
}

KWPixelFormat::ChannelOrder cacheChannelOrder(const QVRenderParams& params)
{
    const KWPixelFormat::ChannelOrder order = params.getImagePixelFormat();
    // An order for which the renderer has no format (0) is replaced by float RGBA, so the render
    // calls do not receive a format they cannot express.
    return RSNimbrel::makeFormat(order) != 0 ? order : KWPixelFormat::kRGBAFloat;
}

KWColorSpaceHandle cacheWorkingSpace(const QVRenderParams& params)
{
    const KWColorSpaceHandle& space = params.getWorkingColorSpace();
    // Without a working space the bitmaps are rendered in linear Rec. 709.
    return space.isNull() ? KWColorSpaceCache::linearRec709() : space;
}

KWRect<int> cacheIntRect(const KWRect<double>& r)
{
    // The casts cut toward zero, so -3.7 becomes -3. Rectangles that cacheImage stored were whole
    // numbers to begin with and come back unchanged.
    return KWRect<int>(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                       static_cast<int>(r.height));
}

} // namespace

bool TXTextLayout::shouldCacheTexture(const KWRect<double>& rect, int depth, int virtualScreen)
{
    int side = RSInfo::getMaxTextureSize(virtualScreen, depth);
    if (side <= 0)
        side = kTextureSideWithoutContext;
    // Written as a negated test so that a NaN width or height, which fails every comparison, is
    // refused as well.
    if (!(rect.width <= side && rect.height <= side))
        return false;
    // The depth counts bits for one of four channels, hence times 4 and divided by 8 for bytes. At
    // depth 16, 1024 by 512 gives 4194304 and passes, while 1024 by 1024 gives twice that and is
    // refused. Computing in double keeps large sides from overflowing.
    return static_cast<double>(depth) * 4.0 * rect.width * rect.height / 8.0 <= kMaxCachedBytes;
}

void TXTextLayout::addToRectCache(const KWHash128& hash, const KWRect<double>& rect)
{
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    if (auto found = _rectCache.find(hash); found != _rectCache.end()) {
        // Stored again: the fresh entry is the newest, and stands once.
        found->second = rect;
        // The map and the order list hold the same hashes, each once, so the search finds the
        // entry. Erasing it before the push keeps the list free of duplicates, which would later
        // evict a fresh rectangle too early.
        _rectCacheOrder.erase(std::find(_rectCacheOrder.begin(), _rectCacheOrder.end(), hash));
        _rectCacheOrder.push_front(hash);
        return;
    }
    // Makes room before the insert, oldest store first, so the map does not grow past
    // kRectCacheSize. The test for an empty order list keeps back() from being called on nothing.
    while (_rectCache.size() >= kRectCacheSize && !_rectCacheOrder.empty()) {
        _rectCache.erase(_rectCacheOrder.back());
        _rectCacheOrder.pop_back();
    }
    _rectCache.emplace(hash, rect);
    _rectCacheOrder.push_front(hash);
}

// A hit does not move the entry forward: rectangles age by when they were stored, not by when they
// were last read. On a miss the caller's rect is left as it was.
bool TXTextLayout::getCachedRect(const KWHash128& hash, KWRect<double>& rect) const
{
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    const auto found = _rectCache.find(hash);
    if (found == _rectCache.end())
        return false;
    rect = found->second;
    return true;
}

// A copy, newest store first, so the caller can walk it without holding the lock.
std::vector<KWHash128> TXTextLayout::getRectCacheOrder() const
{
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    return std::vector<KWHash128>(_rectCacheOrder.begin(), _rectCacheOrder.end());
}

bool TXTextLayout::shouldCheckTextureCache(const TXTextObject* glyph, QVRenderParams& params, unsigned attribute)
{
    // Attribute 2 is the glow, the style folder read below. In older versions a glow with a
    // nonzero colour source is refused; a missing style run, folder or channel counts as having
    // none and falls through to the quality test.
    if (attribute == 2 && glyph && _version->getValueAsDouble(kCMTimeZero) < kCacheGlowVersion) {
        const TXTextStyle* style = glyph->styleRun ? glyph->styleRun->getStyle().get() : nullptr;
        auto* folder = style ? style->getAttributeFolder(TXTextStyle::kGlow) : nullptr;
        auto* source = folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(TXTextStyle::kGlowColorSourceID))
                              : nullptr;
        if (source && source->getValueAsDouble(kCMTimeZero) != 0.0)
            return false;
    }
    return params.getTextRenderQuality() != 6;
}

bool TXTextLayout::getCachedImage(TXTextObject* glyph, QVRenderParams& params, unsigned attribute,
                                  bool colorAnimated, const KWMatrix44Tmpl<double>& glyphTransform,
                                  const KWMatrix44Tmpl<double>& pixelTransform, CachedGlyphImage& image,
                                  KWHash128& hash, double& scaleX, double& scaleY, KWRect<int>& rect)
{
    // Emptied before any test, so that a caller who passes in a used image does not mistake the
    // old one for a hit.
    image = CachedGlyphImage();
    if (!glyph)
        return false;
    // The key is handed back even when the look-up misses, so that the caller can render the glyph
    // and give the same hash to cacheImage. For a null glyph it stays untouched.
    hash = glyph->getTextureCacheHashForAttribute(params, attribute, scaleX, scaleY, !colorAnimated);
    if (params.getTextRenderQuality() == 6) {
        // At this quality the image depends on how the glyph lands on the pixels, so the combined
        // transform goes into the key and the same glyph under another transform gets an entry of
        // its own. The rectangle that call yields is not needed.
        const KWMatrix44Tmpl<double> shown = pixelTransform * glyphTransform;
        KWRect<int> ignored;
        hash += glyph->getScaleAndHashForPixelTransform(params, scaleX, scaleY, &shown, attribute, ignored);
    }
    return getCachedImageForHash(hash, params, image, rect);
}

bool TXTextLayout::getCachedImageForHash(const KWHash128& hash, const QVRenderParams& params,
                                         CachedGlyphImage& image, KWRect<int>& rect)
{
    image = CachedGlyphImage();
    const bool cpu = cacheOnCPU(params);
    {
        // Images of the current build are tried first, since they carry their own rectangle. The
        // lock covers this scan alone and is released before the render cache is asked.
        TxLock lock(getGroupMutex());
        for (const NBNodeCacheEntry& entry : _nodeCache) {
            // An entry with the right hash still does not count when it lacks the form this
            // technology needs, such as a texture entry during a CPU render.
            if (entry.hash != hash || (cpu ? !entry.bitmap : !entry.texture))
                continue;
            if (cpu)
                image.bitmap = entry.bitmap;
            else
                image.texture = entry.texture;
            rect = cacheIntRect(entry.rect);
            return true;
        }
    }
    QVCacheManager* cache = QVCacheManager::Instance();
    if (!cache)
        return false;
    if (cpu)
        image.bitmap = cache->getImageForKey(hash);
    else
        image.texture = cache->getTextureForKey(params.getVirtualScreen(), hash, nullptr);
    KWRect<double> remembered;
    // An image is of use only with the rectangle that places it. The two caches drop entries
    // independently, so an image may outlive its rectangle; that counts as a miss and the glyph is
    // rendered again.
    if (image.empty() || !getCachedRect(hash, remembered)) {
        image = CachedGlyphImage();
        return false;
    }
    rect = cacheIntRect(remembered);
    return true;
}

void TXTextLayout::cacheImage(const QVRenderParams& params, VxAgent& agent, NBRef<NBNode>* node, KWRect<int>& rect,
                              CachedGlyphImage& image, KWHash128 hash)
{
    image = CachedGlyphImage();
    if (!node || !*node)
        return;
    NBRenderer* renderer = agent.getNimbrelRenderer();
    if (!renderer)
        return;
    const KWVector2<int> origin(rect.x, rect.y);
    const VxRenderingTechnology& technology = params.getRenderingTechnology();
    if (cacheOnCPU(params)) {
        image.bitmap = RSNimbrel::renderNodeToBitmap(renderer, node->get(), rect, cacheChannelOrder(params),
                                                     cacheWorkingSpace(params), technology);
        // On success the caller's node is replaced by one that draws the finished image at the
        // same origin. If rendering gave nothing, the original node stays and can still be drawn.
        if (image.bitmap)
            *node = RSNimbrel::createBitmapNode(image.bitmap, origin, false);
    } else if (dynamic_cast<NBGLRenderer*>(renderer)) {
        // Textures are kept only from a GL renderer (which reads them back).
        const Rasterine::TextureHandle texture =
            RSNimbrel::renderNodeToTexture(renderer, node->get(), rect, cacheChannelOrder(params), technology);
        if (!texture.isNull()) {
            image.texture = RSTexture::make(texture);
            *node = createTextureNode(image.texture, renderer, origin);
        }
    }
    // Only the keeping is skipped here: the node replaced above and the returned image remain
    // valid for the present drawing.
    if (renderer->GetProperty(kCacheRendererDeclines) != 0 || image.empty())
        return;
    if (QVCacheManager* cache = QVCacheManager::Instance()) {
        if (image.bitmap)
            cache->addImage(image.bitmap, hash, 1.0, kCMTimeZero);
        else
            cache->addTexture(image.texture, params.getVirtualScreen(), hash, 1.0, false);
    }
    const KWRect<double> stored(rect.x, rect.y, rect.width, rect.height);
    {
        TxLock lock(getGroupMutex());
        // One of texture and bitmap is empty in each entry, which is what the look-up tests. The
        // entry is added even without a cache manager, so the current build can still reuse the
        // image.
        _nodeCache.push_back(NBNodeCacheEntry{image.texture, image.bitmap, stored, hash});
    }
    // Without this rectangle getCachedImageForHash would reject the image from the render cache
    // once the node cache is cleared.
    addToRectCache(hash, stored);
}

// Turns a hit of the look-up back into a drawable node at the rectangle's corner. An image that
// lacks the needed form yields a null node.
NBRef<NBNode> TXTextLayout::makeNBTextureOrBitmapNode(const CachedGlyphImage& image, QVRenderParams& params,
                                                      KWRect<int>& rect, VxAgent& agent)
{
    const KWVector2<int> origin(rect.x, rect.y);
    if (cacheOnCPU(params))
        return image.bitmap ? RSNimbrel::createBitmapNode(image.bitmap, origin, false) : NBRef<NBNode>();
    return createTextureNode(image.texture, agent.getNimbrelRenderer(), origin);
}

NBRef<NBNode> TXTextLayout::createTextureNode(const std::shared_ptr<RSTexture>& image, NBRenderer* renderer,
                                              const KWVector2<int>& origin)
{
    if (!image || !renderer)
        return NBRef<NBNode>();
    // Rendered textures hold their bottom row first.
    return RSNimbrel::createTextureNode(image->getHandle(), renderer, origin, true);
}

std::vector<TXTextLayout::NBNodeCacheEntry> TXTextLayout::getNodeCache() const
{
    TxLock lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    return std::vector<NBNodeCacheEntry>(_nodeCache.begin(), _nodeCache.end());
}

// Drops this build's entries only. The remembered rectangles and the render cache are not touched,
// so the same images can still be found there by hash.
void TXTextLayout::clearNodeCache()
{
    TxLock lock(getGroupMutex());
    _nodeCache.clear();
}
