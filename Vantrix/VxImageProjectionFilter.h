#pragma once

#include <Vantrix/VxImageProjection.h>

/// A filter that owns a projection of its input; its subclasses (the soft
/// clip) decide what to draw and pull the input through the projection.
class VX_EXPORT VxImageProjectionFilter : public VxImageFilter {
public:
    VxImageProjectionFilter();
    ~VxImageProjectionFilter() override;
    /// Also makes the source the projection's input.
    void setInput(VxImageSource* source) override;
    /// The filter's estimate plus the projection's.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
    /// Shares another filter's input and copies its priority.
    void copyFrom(const VxImageFilter* other);

    VxImageProjection* getProjection() const { return projection.get(); }

protected:
    KWPtr<VxImageProjection> projection;
};
