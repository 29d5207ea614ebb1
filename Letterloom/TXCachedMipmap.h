#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXGlyphRequest.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWRect.h>

#include <nimbrel/region/NBRect.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class KWBitmap;
class NBRenderer;
class NBTransform;
class TXCachedMipmapLevel;
class TXTextObject;

/// A glyph's mipmap: one filtered glyph image a level, level 0 the
/// largest, each drawn at its own size from its own request. A chain has
/// at least as many levels as halvings take level 0's larger side down to
/// one pixel: past the requests the last level stands again (the same
/// object). Level geometry maps between a level's pixels and level 0's.
///
/// Threads: built completely by its constructor, before it is shared; then
/// read-only apart from the levels' lazily drawn images and textures.
class TX_EXPORT TXCachedMipmap : public std::enable_shared_from_this<TXCachedMipmap> {
public:
    using Request = std::pair<KWRect<int>, TXSyncedGlyphRequest>;

    /// requests: one a level, largest first, not empty; rgba: the levels
    /// are drawn for the processor's renderer.
    TXCachedMipmap(const std::shared_ptr<TXTextObject>& textObject, const std::vector<Request>& requests, bool rgba,
                   const KWHash128& key);
    virtual ~TXCachedMipmap();

    /// The level with lod clamped to the chain.
    virtual std::shared_ptr<TXCachedMipmapLevel> GetLevelOfDetail(NBRenderer* renderer, unsigned int lod);
    /// A rectangle (x0, y0, x1, y1) from the level's pixels to level 0's
    /// (toLevel false) or from level 0's to the level's (toLevel true, the
    /// low edges rounded down and the high edges up); the last argument is
    /// not read.
    virtual NBRect GetRect(int level, NBRect rect, bool toLevel, int unused);
    /// The map from the level's pixels to level 0's (forward) or back; a new
    /// transform the caller owns.
    virtual NBTransform* GetTransform(int level, bool forward);

    /// Level 0's size over the level's, per axis (level must exist).
    std::pair<float, float> getScale(int level) const;
    int getNumMips() const { return static_cast<int>(levels.size()); }
    double getSamplingScale() const { return samplingScale; }
    std::shared_ptr<KWBitmap> GetBitmap(int level);
    /// Bytes of every distinct level image, drawing those not drawn yet.
    unsigned totalSize();
    /// The chain's own memory (its vectors), not its images.
    std::size_t getSizeInBytes() const;
    /// The chain's own memory plus what its images and textures take once
    /// drawn, without drawing them: what a cache of chains charges for one.
    std::size_t getCacheCost() const;
    const KWHash128& getKey() const { return key; }

    std::vector<std::shared_ptr<TXCachedMipmapLevel>> levels;
    std::vector<std::pair<float, float>> levelSizes;
    std::vector<std::pair<float, float>> levelOrigins;
    float samplingScale = 2.0f;
    KWHash128 key;
    /// The character the chain was built for (kept for inspection only).
    std::uint16_t character = 0;

private:
    void buildLevel(std::size_t i, const std::shared_ptr<TXTextObject>& textObject, const Request& request,
                    bool rgba);
    int clampLevel(int level) const;
};

/// The chain for the requests; null when there are none.
std::shared_ptr<TXCachedMipmap> TX_EXPORT MakeNewTXCachedMipmap(const std::shared_ptr<TXTextObject>& textObject,
                                                                const std::vector<TXCachedMipmap::Request>& requests,
                                                                bool rgba, const KWHash128& key);
