#pragma once

#include <Letterloom/LetterloomExport.h>

#include <nimbrel/nodes/NBMipmap.h>

#include <memory>

class TXCachedMipmapLevel;

/// One level of a glyph's mipmap as a source of the image graph: the
/// level's filtered image over its domain (rows in the image's order, its
/// first row at the domain's low y), drawn on first use. A level whose
/// glyph draws nothing renders transparent.
class TX_EXPORT TXNBCachedMipmapLevel : public NBMipmapLevel {
public:
    TXNBCachedMipmapLevel(std::shared_ptr<TXCachedMipmapLevel> level, int index);
    ~TXNBCachedMipmapLevel() override;

    /// The level's coverage: (v, v, v, v) for a four-channel level, (0, 0,
    /// 0, v) for an alpha level, transparent outside.
    int RenderTile(NBTile* tile) override;
    /// The level's image drawn into the page (through the bitmap source's
    /// GL path).
    int RenderPage(NBPage* page) override;
    /// The level's output domain.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// A source: it reads no input.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    /// The identity; a new transform the caller owns.
    NBTransform* GetTransform() const;
    bool GetDirectPixels(NBRect*, const NBVec4f**, int*) override { return false; }
    const char* GetClassName() const override { return "TXNBCachedMipmapLevel"; }

    std::shared_ptr<TXCachedMipmapLevel> level;
};
