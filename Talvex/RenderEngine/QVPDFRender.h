#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWRect.h>

class QVImageElement;

/// The image source of an element showing resolution-independent footage (a
/// PDF page): it chooses, for each render, the scale the page is drawn at so
/// that it stays sharp under the element's transform, holding the visible
/// part to 1950 pixels a side (2950 with high-quality resampling), and hands
/// the renderer an NBLazyPDFBitmapLoader that draws the page when its pixels
/// are first needed. Footage set to a fixed resolution is drawn by the
/// element's own graph at that size.
class QV_EXPORT QVPDFRender : public VxImageSource {
public:
    /// Largest visible side, and with high-quality resampling.
    static constexpr int kLimit = 1950;
    static constexpr int kHighQualityLimit = 2950;
    static constexpr int kMaxPasses = 10;

    /// The element is not owned; the parameters are copied.
    QVPDFRender(QVImageElement* element, const QVRenderParams& params);
    ~QVPDFRender() override;

    KWPtr<VxImageSource> clone() const override;
    /// The element's original bounds for the copied parameters; true.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    bool filteredEdges() override { return false; }
    /// 0 for footage at a fixed resolution (no transform), else 6 (any).
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The pure scale the page is drawn at: under a region of interest the
    /// largest local scale of the transform over the part of the page the
    /// region shows, else the transform's own; then limited as limitScale
    /// does, with the region carried back into the page's pixels at each
    /// pass. Fixed-resolution footage scales by its size over the bounds.
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    /// A loader over the page's bounds with the agent's pixel transform, or
    /// the element's graph for fixed-resolution footage.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    /// Shrinks (sx, sy) until the bounds drawn at that scale, cut to the
    /// region (in pixels; none when its width or height is negative) and
    /// truncated to whole pixels, are at most `limit` a side: each pass
    /// divides a factor by (side / limit); at most kMaxPasses passes, the
    /// number taken returned.
    static int limitScale(const KWRect<double>& bounds, const KWRect<int>& region, double& sx, double& sy, int limit,
                          int maxPasses = kMaxPasses);
    /// The region of interest `roi` (output pixels) carried back through
    /// `outputToPlane` (the plane inverse of the agent's transform) into the
    /// pixels of the page drawn at (sx, sy): the bounds of its corners, whole
    /// pixels; none (width −1) when a corner lies at or behind the eye.
    static KWRect<int> regionInPagePixels(const KWRect<int>& roi, const KWMatrix44Tmpl<double>& outputToPlane,
                                          double sx, double sy);

private:
    QVImageElement* _element;
    QVRenderParams _params;
};
