#pragma once

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWMatrix44Tmpl.h>

/// A source wrapping an image-graph node that was rendered under a known
/// pixel transform (kept in `matrix`): it asks the agent for that transform
/// and lets the agent resample. Works in object space.
class VX_EXPORT VxNimbrelNode : public VxImageSource {
public:
    VxNimbrelNode();
    VxNimbrelNode(NBNode* node, const KWMatrix44Tmpl<double>& matrix);
    ~VxNimbrelNode() override;
    /// Shares the node (one more retain) and copies the matrix.
    KWPtr<VxImageSource> clone() const override;
    bool filteredEdges() override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Overwrites m with `matrix`.
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::filteredEdges;
    using VxImageSource::getNimbrel;

    NBRef<NBNode> node;
    KWMatrix44Tmpl<double> matrix;
};
