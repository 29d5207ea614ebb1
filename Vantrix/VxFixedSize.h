#pragma once

#include <Vantrix/VxImageFilter.h>

/// Cuts its input to a fixed pixel rectangle placed by the whole-pixel
/// translation of the pixel transform; any other pixel transform is reset
/// to the identity (the input is rendered at its own size).
class VX_EXPORT VxFixedSize : public VxImageFilter {
public:
    VxFixedSize();
    VxFixedSize(int x, int y, int width, int height);
    ~VxFixedSize() override;
    /// Copies the rectangle only (no input, no priority).
    KWPtr<VxImageSource> clone() const override;
    bool filteredEdges() override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Keeps m when it is a translation by whole pixels (every other element
    /// of the identity within 1e-7, the translation within 1e-7 of whole
    /// numbers); else makes it the identity.
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    /// "VxFixedSize(x, y, width, height)".
    VxString repr() const override;
    using VxImageSource::filteredEdges;
    using VxImageSource::getNimbrel;

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = -1;
    int32_t height = -1;
};
