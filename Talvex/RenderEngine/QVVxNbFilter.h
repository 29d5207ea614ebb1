#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVVxFilter.h>

/// The filter of an effect that renders through the image graph and may work
/// at a reduced scale: it takes at least scale with translation (2), 3 for a
/// position-independent effect, 6 for a pixel-independent one, and chooses
/// the render scale itself from its node's scale (fixPixelTransform).
class QV_EXPORT QVVxNbFilter : public QVVxFilter {
public:
    QVVxNbFilter();
    /// Film space (2) when `filmSpace` is set or the effect transforms from
    /// local to screen space.
    QVVxNbFilter(QVEffect* effect, const QVRenderParams& params, bool filmSpace);
    ~QVVxNbFilter() override;

    KWPtr<VxImageSource> clone() const override;
    /// 6 for a pixel-independent effect; 3 for a position-independent one
    /// whose filter level is below 3; otherwise the filter level, 2 for 0.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Reduces m by the level, then (below level 5, unless a plug-in with
    /// stable animation works at level 3 or 4) makes it the node's render
    /// scale: diag(|sx| rx, |sy| ry, 1, 1), clamped to 1 unless the plug-in
    /// supports large render scales and taken as 1 for emitters and
    /// replicators under high-quality resampling, with the translation of
    /// the agent's source pixel space from level 3 up.
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    /// The effect's node over the input; the colour settings of the copied
    /// parameters are left alone.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using QVVxFilter::getNimbrel;
    /// 0.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
};
