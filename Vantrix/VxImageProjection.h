#pragma once

#include <Vantrix/VxImageFilter.h>

/// Stands for its input: the agent pulls the input in its place
/// (getDelegate), handing the input's crop up to the caller.
class VX_EXPORT VxImageProjection : public VxImageFilter {
public:
    VxImageProjection();
    explicit VxImageProjection(VxImageSource* source);
    ~VxImageProjection() override;
    /// A new projection on the same input.
    KWPtr<VxImageSource> clone() const override;
    /// The input.
    VxImageSource* getDelegate(const VxRenderParameters& parameters) override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    void setInput(VxImageSource* source) override;
};
