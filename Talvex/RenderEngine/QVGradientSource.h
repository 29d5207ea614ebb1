#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWVector2.h>

#include <cstdint>
#include <memory>

class QVGradient1D;

/// A linear gradient drawn over its input: the gradient runs from the start
/// point to the end point in the input's object space, and the input shapes
/// it (the two are multiplied lane by lane, so a white coverage input, such
/// as a glyph, cuts the gradient out by its alpha). Drawn over the input's
/// domain only.
class QV_EXPORT QVGradientSource : public VxImageFilter {
public:
    QVGradientSource();
    ~QVGradientSource() override;

    KWPtr<VxImageSource> clone() const override;
    bool filteredEdges() override { return true; }
    using VxImageSource::filteredEdges;
    /// Any pixel transform (6).
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;

    /// The gradient from start to end (in the space pixelToObject maps the
    /// output pixels into) times the node; the node's domain. The node
    /// itself when there is no gradient.
    static NBRef<NBNode> applyGradient(const NBRef<NBNode>& node, const KWMatrix44Tmpl<double>& pixelToObject,
                                       QVGradient1D* gradient, const KWVector2<double>& start,
                                       const KWVector2<double>& end, const KWColorSpaceHandle& space);

    KWVector2<double> start{0.0, 0.0};
    KWVector2<double> end{0.0, 0.0};
    /// The gradient drawn (shared with its creator).
    std::shared_ptr<QVGradient1D> gradient;
    /// What the creator made the source for (the source does not read it).
    std::int32_t mode = 0;
};
