#pragma once

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWWorkingColorVector.h>

/// A source of one colour everywhere (straight colour in the working colour
/// space; drawn premultiplied).
class VX_EXPORT VxSolidSource : public VxImageSource {
public:
    VxSolidSource();
    explicit VxSolidSource(const KWWorkingColorVector& color);
    ~VxSolidSource() override;
    KWPtr<VxImageSource> clone() const override;
    bool filteredEdges() override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// A background generator node of (r·a, g·a, b·a, a).
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::filteredEdges;
    using VxImageSource::getNimbrel;

    void setColor(const KWWorkingColorVector& value) { color = value; }

    KWWorkingColorVector color;
};
