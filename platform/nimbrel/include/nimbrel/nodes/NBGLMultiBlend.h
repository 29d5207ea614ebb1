#pragma once

#include <nimbrel/core/NBNode.h>

#include <vector>

/// Many layers in one node. `set(index, node, operator, opacity, pass)`
/// makes `node` input `index`; the result starts transparent and every
/// input is blended over it (`NBBlendPixel`) in order of pass, then of
/// index. Callers keep the inputs of one pass apart (their domains do not
/// overlap) and number passes in drawing order; the node does not rely on
/// it. Parameter 0 = (9, 0, 0, 0), parameter 2 = (0, 0, 0, 0), parameter 5 =
/// (blending gamma, 0, 0, 0), default 1.
class NB_EXPORT NBGLMultiBlend : public NBNode {
public:
    struct Layer {
        int op = 9;
        float opacity = 1.0f;
        int pass = 0;
        bool set = false;
    };

    NBGLMultiBlend();
    void set(int index, NBNode* node, int op, float opacity, int pass);
    void set(int index, const NBRef<NBNode>& node, int op, float opacity, int pass)
    {
        set(index, node.get(), op, opacity, pass);
    }
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBGLMultiBlend"; }

    const std::vector<Layer>& GetLayers() const { return _layers; }
    /// Input indices in blending order.
    std::vector<int> GetOrder() const;
    float GetGamma() const { return Param(5).x; }

private:
    std::vector<Layer> _layers;
};
