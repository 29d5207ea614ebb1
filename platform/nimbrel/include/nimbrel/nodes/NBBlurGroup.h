#pragma once

#include <nimbrel/core/NBNode.h>

/// A blur chosen among fixed levels: parameter 0 = (level, 0, 0, 0) with
/// level 0 to 7 standing for the radii 0, 2, 4, 8, 16, 32, 64 and 128 (sigma
/// in pixels, as `NBBlur`); a fractional level mixes the two blurs around
/// it. Levels outside 0 to 7 are clamped.
class NB_EXPORT NBBlurGroup : public NBNode {
public:
    static constexpr int kLevels = 8;
    /// Radius of a level: 0, 2, 4, 8, ..., 128.
    static float LevelRadius(int level);

    NBBlurGroup();
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBBlurGroup"; }
    float GetLevel() const;
    int GetReach() const;
};
