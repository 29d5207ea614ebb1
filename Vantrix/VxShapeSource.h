#pragma once

#include <Vantrix/VxChannelT.h>
#include <Vantrix/VxImageSource.h>

#include <kernwell/KWVector2.h>
#include <kernwell/KWWorkingColorVector.h>

/// A polygon filled with a colour; the layer renderer draws flat polygons
/// with it. Callers append the vertices (in the source's image plane) to
/// `points` and set `color`.
class VX_EXPORT VxShapeSource : public VxImageSource {
public:
    VxShapeSource();
    ~VxShapeSource() override;

    /// The bounding rectangle of the points (the empty rectangle without
    /// points); always true.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// 0.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
    /// A drawing node cleared to transparent, with the polygon (under the
    /// agent's pixel transform) filled in `color`; only the cleared node
    /// without points.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;

    KWWorkingColorVector color{1.0f, 1.0f, 1.0f, 1.0f};
    VxChannelT<KWVector2<double>> points;
};
