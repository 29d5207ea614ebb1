#pragma once

#include <Vantrix/VxImageSource.h>

/// An equirectangular image shown through the current camera.
class VX_EXPORT Vx360ImageSource : public VxImageSource {
public:
    explicit Vx360ImageSource(const KWPtr<VxImageSource>& input);
    ~Vx360ImageSource() override;
    /// False: no boundary.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    bool filteredEdges() override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Below level 6 the matrix becomes the identity, at levels 3 to 5 with
    /// the translation to where it mapped the origin.
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    /// The input's estimate. @throws KWNullPointerException without an input.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
    using VxImageSource::filteredEdges;
    using VxImageSource::getNimbrel;

    KWPtr<VxImageSource> input;
};
