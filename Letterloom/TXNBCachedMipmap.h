#pragma once

#include <Letterloom/LetterloomExport.h>

#include <nimbrel/core/NBRef.h>
#include <nimbrel/nodes/NBMipmap.h>

#include <map>
#include <memory>
#include <mutex>

class TXCachedMipmap;
class TXNBCachedMipmapLevel;

/// A glyph's mipmap chain as a mipmap node of the image graph: its levels
/// are nodes over the chain's levels, made on first request and kept while
/// the node lives; the rectangles and transforms are the chain's.
///
/// Threads: the level nodes are kept under a lock of the node's own, so
/// render threads may ask one node for its levels at once.
class TX_EXPORT TXNBCachedMipmap : public NBMipmap {
public:
    explicit TXNBCachedMipmap(std::shared_ptr<TXCachedMipmap> mipmap);
    ~TXNBCachedMipmap() override;

    /// The node of level lod (clamped to the chain), the same node each time.
    NBRef<NBNode> GetLevelOfDetail(NBRenderer* renderer, int lod);
    NBRect GetRect(int level, NBRect rect, bool toLevel, int unused);
    /// A new transform the caller owns.
    NBTransform* GetTransform(int level, bool forward);
    unsigned totalSize();
    int getNumMips();
    const std::shared_ptr<TXCachedMipmap>& getMipmap() const { return mipmap; }
    const char* GetClassName() const override { return "TXNBCachedMipmap"; }

    std::shared_ptr<TXCachedMipmap> mipmap;
    std::map<int, NBRef<TXNBCachedMipmapLevel>> levelNodes;

private:
    std::mutex _lock;
};
