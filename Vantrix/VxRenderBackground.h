#pragma once

#include <Vantrix/VxImageFilter.h>

class VxImageProjection;
class VxRenderer;

/// Stands for a renderer's background inside a filter chain: its input is
/// the renderer's background source, and a projection of that input is the
/// delegate that renders the pixels.
class VX_EXPORT VxRenderBackground : public VxImageFilter {
public:
    explicit VxRenderBackground(VxRenderer* renderer);
    ~VxRenderBackground() override;

    /// The projection.
    VxImageSource* getDelegate(const VxRenderParameters& parameters) override;
    /// 6: any pixel matrix is left as it is.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Null: the delegate renders.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
    /// Stores the input and hands it to the projection.
    /// @throws KWNullPointerException without a projection.
    void setInput(VxImageSource* input) override;
    /// Re-reads the renderer's background source (none without a renderer).
    virtual void setRenderer(VxRenderer* renderer);

    VxImageProjection* getProjection() const { return projection.get(); }

private:
    KWPtr<VxImageProjection> projection;
};
