// What a text layer remembers of its cached glyph images: which may be
// cached at all, and the pixel rectangle of each by its content hash.

#include <Letterloom/TXTextLayout.h>

#include <rasterine/RSInfo.h>

#include <algorithm>
#include <mutex>

namespace {

// The largest texture side while no GL context tells one.
constexpr int kTextureSideWithoutContext = 16384;
constexpr double kMaxCachedBytes = 4194304.0;

} // namespace

bool TXTextLayout::shouldCacheTexture(const KWRect<double>& rect, int depth, int virtualScreen)
{
    int side = RSInfo::getMaxTextureSize(virtualScreen, depth);
    if (side <= 0)
        side = kTextureSideWithoutContext;
    if (!(rect.width <= side && rect.height <= side))
        return false;
    return static_cast<double>(depth) * 4.0 * rect.width * rect.height / 8.0 <= kMaxCachedBytes;
}

void TXTextLayout::addToRectCache(const KWHash128& hash, const KWRect<double>& rect)
{
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    if (auto found = _rectCache.find(hash); found != _rectCache.end()) {
        // Stored again: the fresh entry is the newest, and stands once.
        found->second = rect;
        _rectCacheOrder.erase(std::find(_rectCacheOrder.begin(), _rectCacheOrder.end(), hash));
        _rectCacheOrder.push_front(hash);
        return;
    }
    while (_rectCache.size() >= kRectCacheSize && !_rectCacheOrder.empty()) {
        _rectCache.erase(_rectCacheOrder.back());
        _rectCacheOrder.pop_back();
    }
    _rectCache.emplace(hash, rect);
    _rectCacheOrder.push_front(hash);
}

bool TXTextLayout::getCachedRect(const KWHash128& hash, KWRect<double>& rect) const
{
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    const auto found = _rectCache.find(hash);
    if (found == _rectCache.end())
        return false;
    rect = found->second;
    return true;
}

std::vector<KWHash128> TXTextLayout::getRectCacheOrder() const
{
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    return std::vector<KWHash128>(_rectCacheOrder.begin(), _rectCacheOrder.end());
}
