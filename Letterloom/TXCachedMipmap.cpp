/*
 * Builds a glyph's chain of mipmap levels from a list of requests and answers geometry, image and
 * memory questions about it. The constructor fills three parallel vectors (level, size, origin)
 * through buildLevel, then repeats the last entry until the chain is long enough. Later calls
 * index all three with the same level number, so the vectors must stay equal in length. The
 * mapping methods derive their scales from level 0's size over the level's and shift by the stored
 * origin. The two memory counts that include images recognise repeated levels by pointer.
 */
#include <Letterloom/TXCachedMipmap.h>

#include <Letterloom/TXCachedMipmapLevel.h>
#include <Letterloom/TXMipmapPrefilter.h>
#include <Letterloom/TXTextObject.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWHashWriteStream.h>

#include <nimbrel/region/NBTransform.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

namespace {

int clampToInt(double v)
{
    // NaN has to be caught first: std::clamp would pass it through, and converting it to int is
    // undefined. Infinities and large values end at the int limits.
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

int floorDiv(double a, double b)
{
    return clampToInt(std::floor(a / b));
}

int ceilDiv(double a, double b)
{
    return clampToInt(std::ceil(a / b));
}

} // namespace

TXCachedMipmap::TXCachedMipmap(const std::shared_ptr<TXTextObject>& textObject, const std::vector<Request>& requests,
                               bool rgba, const KWHash128& k)
    : samplingScale(static_cast<float>(textObject ? textObject->minMipmapSize : 2.0)), key(k)
{
    if (requests.empty())
        return;
    const KWRect<int>& first = requests.front().first;
    const int side = std::max(first.width, first.height);
    // Levels needed to halve the larger side down to one pixel: a 100 x 60 request gives
    // ceil(6.64) = 7, and a side of 1 or less gives 0. Extra requests beyond this count are all
    // kept.
    const int count = side > 1 ? static_cast<int>(std::ceil(std::log2(static_cast<double>(side)))) : 0;
    for (std::size_t i = 0; i < requests.size(); ++i)
        buildLevel(i, textObject, requests[i], rgba);
    // With 3 requests and a count of 7, entries 3 to 6 share the object of entry 2. back() needs
    // an entry, which the early return on empty requests guarantees.
    while (static_cast<int>(levels.size()) < count) {
        levels.push_back(levels.back());
        levelSizes.push_back(levelSizes.back());
        levelOrigins.push_back(levelOrigins.back());
    }
}

TXCachedMipmap::~TXCachedMipmap() = default;

void TXCachedMipmap::buildLevel(std::size_t i, const std::shared_ptr<TXTextObject>& textObject,
                                const Request& request, bool rgba)
{
    std::shared_ptr<const TXMipmapPrefilter> filter = TXMipmapPrefilter::make(samplingScale);
    const KWRect<int>& rect = request.first;
    // The filter is given the rectangle moved to (0, 0), so the origin stored below depends on the
    // request's size and the filter, not on the request's position.
    const KWRect<int> outDOD = filter->domain(KWRect<int>(0, 0, rect.width, rect.height));
    // Only one slot is appended, so a new level must be built in index order.
    if (levels.size() == i) {
        levels.emplace_back();
        levelSizes.emplace_back();
        levelOrigins.emplace_back();
    }
    KWHashWriteStream stream;
    // The index goes into the hash so that two levels with equal filtered sizes still get
    // different keys.
    stream.writeValue(static_cast<std::int32_t>(i));
    stream.writeValue(static_cast<std::int32_t>(outDOD.width));
    stream.writeValue(static_cast<std::int32_t>(outDOD.height));
    const KWHash128 levelKey = key + stream.getHash();
    levels[i] = MakeNewTXCachedMipmapLevel(filter, textObject, request, outDOD, rgba, levelKey);
    // The size is the request's, before filtering, while the origin is that of the filtered
    // rectangle. Scales between levels therefore leave out the filter's margin.
    levelSizes[i] = {static_cast<float>(rect.width), static_cast<float>(rect.height)};
    levelOrigins[i] = {static_cast<float>(outDOD.x), static_cast<float>(outDOD.y)};
}

std::shared_ptr<TXCachedMipmap> MakeNewTXCachedMipmap(const std::shared_ptr<TXTextObject>& textObject,
                                                      const std::vector<TXCachedMipmap::Request>& requests, bool rgba,
                                                      const KWHash128& key)
{
    if (requests.empty())
        return nullptr;
    return std::make_shared<TXCachedMipmap>(textObject, requests, rgba, key);
}

int TXCachedMipmap::clampLevel(int level) const
{
    // In a chain of 7, level 9 becomes 6 and -1 becomes 0. An empty chain also gives 0, so callers
    // test for empty before indexing.
    return std::clamp(level, 0, std::max(0, static_cast<int>(levels.size()) - 1));
}

std::shared_ptr<TXCachedMipmapLevel> TXCachedMipmap::GetLevelOfDetail(NBRenderer*, unsigned int lod)
{
    if (levels.empty())
        return nullptr;
    // The level arrives as an unsigned reinterpretation of a signed one: a
    // negative level is level 0.
    const int signedLevel = static_cast<int>(lod);
    return levels[static_cast<std::size_t>(clampLevel(signedLevel))];
}

std::pair<float, float> TXCachedMipmap::getScale(int level) const
{
    const auto i = static_cast<std::size_t>(level);
    return {levelSizes[0].first / levelSizes[i].first, levelSizes[0].second / levelSizes[i].second};
}

NBRect TXCachedMipmap::GetRect(int level, NBRect rect, bool toLevel, int)
{
    if (levels.empty())
        return rect;
    const auto L = static_cast<std::size_t>(clampLevel(level));
    const float ex = levelSizes[0].first / levelSizes[L].first;
    const float ey = levelSizes[0].second / levelSizes[L].second;
    const float ox = levelOrigins[L].first, oy = levelOrigins[L].second;
    // Uses the exact scale and truncates toward zero: with scale 2 and origin -3, x = 5 becomes 5
    // * 2 + 3 = 13.
    if (!toLevel)
        return NBRect{clampToInt(std::trunc(rect.x0 * ex - ox)), clampToInt(std::trunc(rect.y0 * ey - oy)),
                      clampToInt(std::trunc(rect.x1 * ex - ox)), clampToInt(std::trunc(rect.y1 * ey - oy))};
    // Toward the level, the scale is cut to a whole number of at least 1, so 100 over 30 divides
    // by 3. With 1.0 as the first argument, std::max also turns a NaN scale into 1.
    const double sx = std::max(1.0, std::trunc(static_cast<double>(ex)));
    const double sy = std::max(1.0, std::trunc(static_cast<double>(ey)));
    NBRect out{floorDiv(static_cast<double>(rect.x0) + ox, sx), floorDiv(static_cast<double>(rect.y0) + oy, sy),
               ceilDiv(static_cast<double>(rect.x1) + ox, sx), ceilDiv(static_cast<double>(rect.y1) + oy, sy)};
    // For RGBA levels the low edges ignore the requested rectangle and start 4 before the origin:
    // origin -4 and scale 3 give floor(-8 / 3) = -3. The high edges still follow the request.
    if (levels[L]->isRGBA()) {
        out.x0 = floorDiv(static_cast<double>(ox) - 4.0, sx);
        out.y0 = floorDiv(static_cast<double>(oy) - 4.0, sy);
    }
    return out;
}

NBTransform* TXCachedMipmap::GetTransform(int level, bool forward)
{
    auto* transform = new NBTransform();
    if (levels.empty())
        return transform;
    const auto L = static_cast<std::size_t>(clampLevel(level));
    const double ex = levelSizes[0].first / levelSizes[L].first;
    const double ey = levelSizes[0].second / levelSizes[L].second;
    const double ox = levelOrigins[L].first, oy = levelOrigins[L].second;
    // The scale composed with the move after it, as matrices multiply on
    // the right: forward p' = e (p + o), backward p' = (p - o) / e.
    double m[9];
    if (forward) {
        const double f[9] = {ex, 0.0, ex * ox, 0.0, ey, ey * oy, 0.0, 0.0, 1.0};
        std::copy(f, f + 9, m);
    } else {
        const double b[9] = {1.0 / ex, 0.0, -ox / ex, 0.0, 1.0 / ey, -oy / ey, 0.0, 0.0, 1.0};
        std::copy(b, b + 9, m);
    }
    transform->SetH(m);
    return transform;
}

std::shared_ptr<KWBitmap> TXCachedMipmap::GetBitmap(int level)
{
    if (levels.empty())
        return nullptr;
    return levels[static_cast<std::size_t>(clampLevel(level))]->getImage();
}

unsigned TXCachedMipmap::totalSize()
{
    std::set<const TXCachedMipmapLevel*> seen;
    unsigned bytes = 0;
    for (const auto& level : levels) {
        // Repeated tail levels are one object, so its image is counted once.
        if (!seen.insert(level.get()).second)
            continue;
        if (std::shared_ptr<KWBitmap> image = level->getImage())
            bytes += static_cast<unsigned>(image->getSize());
    }
    return bytes;
}

std::size_t TXCachedMipmap::getSizeInBytes() const
{
    // sizeof does not evaluate its operand, so levels[0] is fine here even when the chain is
    // empty.
    return levels.capacity() * sizeof(levels[0]) + levelSizes.capacity() * sizeof(levelSizes[0]) +
           levelOrigins.capacity() * sizeof(levelOrigins[0]) + 20;
}

std::size_t TXCachedMipmap::getCacheCost() const
{
    std::set<const TXCachedMipmapLevel*> seen;
    std::size_t bytes = getSizeInBytes();
    for (const auto& level : levels)
        if (seen.insert(level.get()).second)
            bytes += 2 * level->imageBytes(); // the image and its texture
    return bytes;
}
