#pragma once

#include <nimbrel/core/NBNode.h>

#include <vector>

/// The weighted sum of its inputs: out = sum of weight(i) * input i
/// (`SetWeight`; weights default to 0).
class NB_EXPORT NBWeightedAdd : public NBNode {
public:
    explicit NBWeightedAdd(int inputs);
    void SetWeight(int input, float weight);
    float GetWeight(int input) const;
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBWeightedAdd"; }

private:
    std::vector<float> _weights;
};
