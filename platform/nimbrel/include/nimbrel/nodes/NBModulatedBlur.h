#pragma once

#include <nimbrel/core/NBNode.h>

#include <vector>

/// A blur whose radius varies over the image: input 0 the image, input 1
/// the modulation. A pixel's radius is r = p0.x * m + p1.x, m the
/// modulation's alpha there (parameter 0 = (scale, 0, 0, 0), default 1;
/// parameter 1 = (offset, 0, 0, 0), default 0). The blur list
/// (`SetBlurList`, radii in increasing order, sigma as `NBBlur`) holds the
/// radii actually blurred; a pixel mixes the two list blurs around r
/// (clamped to the list).
class NB_EXPORT NBModulatedBlur : public NBNode {
public:
    NBModulatedBlur();
    void SetBlurList(const std::vector<float>& radii);
    const std::vector<float>& GetBlurList() const { return _radii; }
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBModulatedBlur"; }
    int GetReach() const;

private:
    std::vector<float> _radii{0.0f};
};
