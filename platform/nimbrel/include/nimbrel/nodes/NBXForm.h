#pragma once

#include <nimbrel/core/NBNode.h>
#include <nimbrel/region/NBTransform.h>

#include <vector>

/// Resamples input 0 through a plane projective map (`SetTransform`).
/// Output pixel (x, y) reads the input at the preimage of its centre
/// (x + 0.5, y + 0.5): the input pixel under it (filter 0) or the bilinear
/// mix of the four around it (filter > 0, the default). A map that sends the
/// pixel grid onto itself (whole-pixel moves, flips, quarter turns) moves
/// pixels without resampling. A pre-filter or anisotropy above 0 averages
/// the footprint of each output pixel where the map shrinks (at most 16 x
/// 16 samples). A pure 2-D identity renders its input itself (`GetOutput`).
///
/// Input flag 32 (`SetFlags(0, 32)`) marks input 0 as stored bottom-up: it
/// is read mirrored about its domain's middle row.
///
/// With kNBOptionConcatenation a chain of transforms folds into one node that samples
/// once through the product map and answers the chain's domains and regions.
class NB_EXPORT NBXForm : public NBNode {
public:
    NBXForm();
    ~NBXForm() override;

    /// Copies the map (the transform is not kept).
    void SetTransform(NBTransform* transform);
    void SetTransform(const NBTransform& transform);
    void SetPreFilter(float amount, int kernel);
    void SetAnisotropy(float amount);
    void SetLodBias(float bias);
    void SetLodFilter(int filter);
    void SetFilterSize(NBVec2f size);
    void SetClipDistance(float distance);

    const NBTransform& GetTransform() const { return *_forward; }
    const NBTransform& GetInverse() const { return *_inverse; }
    bool IsInvertible() const { return _invertible; }
    float GetPreFilter() const { return _preFilter; }
    int GetPreFilterKernel() const { return _kernel; }
    float GetAnisotropy() const { return _anisotropy; }
    float GetLodBias() const { return _lodBias; }
    int GetLodFilter() const { return _lodFilter; }
    NBVec2f GetFilterSize() const { return _filterSize; }
    float GetClipDistance() const { return _clipDistance; }
    /// Whether output pixels average a footprint (pre-filter or anisotropy).
    bool Averages() const { return _preFilter > 0.0f || _anisotropy > 0.0f; }

    int RenderTile(NBTile* tile) override;
    NBNode* GetOutput(NBRenderer* renderer) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBXForm"; }
    bool SupportsEarlyConcatenation() const override { return _invertible; }
    NBRef<NBNode> Concatenate(NBNode* inner) override;

private:
    struct Step {
        double h[9];
        double halfWidth;
    };
    double halfWidth() const;
    void update();
    NBRect unflippedROI(NBRect rect);
    /// Whether a corner pixel centre of `rect` lies at or beyond the horizon.
    bool reachesHorizon(NBRect rect) const;
    bool footprintSpans(bool average) const;

    NBRef<NBTransform> _forward;
    NBRef<NBTransform> _inverse;
    bool _invertible = true;
    float _preFilter = 0.0f;
    int _kernel = 0;
    float _anisotropy = 0.0f;
    float _lodBias = 0.0f;
    int _lodFilter = 0;
    NBVec2f _filterSize{1.0f, 1.0f};
    float _clipDistance = 0.0f;
    /// Maps of a folded chain, innermost first (empty: this node's own map).
    std::vector<Step> _chain;
};
