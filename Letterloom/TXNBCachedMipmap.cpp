/*
 * Presents a mipmap chain as a graph node, wrapping a chain level in a level node when it is first
 * asked for and handing out the stored node afterwards. Rectangle, transform and size queries go
 * straight to the chain, with neutral answers when there is none.
 */
#include <Letterloom/TXNBCachedMipmap.h>

#include <Letterloom/TXCachedMipmap.h>
#include <Letterloom/TXNBCachedMipmapLevel.h>

#include <algorithm>

TXNBCachedMipmap::TXNBCachedMipmap(std::shared_ptr<TXCachedMipmap> m) : mipmap(std::move(m)) {}

TXNBCachedMipmap::~TXNBCachedMipmap() = default;

NBRef<NBNode> TXNBCachedMipmap::GetLevelOfDetail(NBRenderer* renderer, int lod)
{
    if (!mipmap || mipmap->getNumMips() == 0)
        return NBRef<NBNode>();
    // Held through lookup, creation and insertion, so two threads asking for one level cannot each
    // make a node.
    std::lock_guard lock(_lock);
    auto found = levelNodes.find(lod);
    if (found != levelNodes.end())
        return NBRef<NBNode>(found->second.get());
    const int index = std::clamp(lod, 0, mipmap->getNumMips() - 1);
    NBRef<TXNBCachedMipmapLevel> node =
        NBMakeRef<TXNBCachedMipmapLevel>(mipmap->GetLevelOfDetail(renderer, static_cast<unsigned>(lod)), index);
    // The key is the requested lod, not the clamped index.
    levelNodes.emplace(lod, node);
    return NBRef<NBNode>(node.get());
}

NBRect TXNBCachedMipmap::GetRect(int level, NBRect rect, bool toLevel, int unused)
{
    return mipmap ? mipmap->GetRect(level, rect, toLevel, unused) : rect;
}

NBTransform* TXNBCachedMipmap::GetTransform(int level, bool forward)
{
    return mipmap ? mipmap->GetTransform(level, forward) : new NBTransform();
}

unsigned TXNBCachedMipmap::totalSize()
{
    return mipmap ? mipmap->totalSize() : 0;
}

int TXNBCachedMipmap::getNumMips()
{
    return mipmap ? mipmap->getNumMips() : 0;
}
