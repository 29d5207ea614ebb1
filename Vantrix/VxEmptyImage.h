#pragma once

#include <Vantrix/VxImageSource.h>

/// A source that draws nothing: a plain node without pixels.
class VX_EXPORT VxEmptyImage : public VxImageSource {
public:
    VxEmptyImage();
    ~VxEmptyImage() override;
    KWPtr<VxImageSource> clone() const override;
    bool filteredEdges() override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::filteredEdges;
    using VxImageSource::getNimbrel;
};
