#pragma once

#include <nimbrel/core/NBNode.h>
#include <nimbrel/region/NBTransform.h>

/// Level `level` of input 0's mipmap in its own pixel grid: pixel (x, y)
/// is the mean of the input's block [x 2^level, (x + 1) 2^level) x [y
/// 2^level, (y + 1) 2^level) (transparent outside the input's domain).
class NB_EXPORT NBMipmapLevel : public NBNode {
public:
    explicit NBMipmapLevel(int level);
    int GetLevel() const { return _level; }
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBMipmapLevel"; }

private:
    int _level;
};

/// The mipmap of input 0 (its levels as `NBMipmapLevel` nodes); as a node it
/// renders level 0, its input.
class NB_EXPORT NBMipmap : public NBNode {
public:
    NBMipmap();
    /// Levels down to one pixel of the input's domain (at least 1).
    int getNumMips(NBRenderer* renderer);
    /// Bytes of all levels in float pixels.
    long long totalSize(NBRenderer* renderer);
    /// The rectangle of a level.
    NBRect GetRect(NBRenderer* renderer, int level);
    /// The map from a level's pixels to level 0's.
    NBTransform* GetTransform(int level) const;
    /// The level of detail of a scale (output pixels per input pixel):
    /// -log2(scale), at least 0.
    static float GetLevelOfDetail(float scale);
    NBRef<NBNode> GetLevel(int level);
    const char* GetClassName() const override { return "NBMipmap"; }
};
