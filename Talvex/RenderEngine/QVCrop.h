#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWRect.h>

/// Limits its input to a rectangle of the input's space without adding a
/// node to the image graph: the pull narrows the region of interest and
/// hands the agent a crop polygon; the agent does the cutting.
///
/// A new crop is (0, 0, -1, -1): nothing passes until the rectangle is set.
class QV_EXPORT QVCrop : public VxImageFilter {
public:
    QVCrop();
    /// Shares the input, copies priority and rectangle.
    QVCrop(const QVCrop& other);
    ~QVCrop() override;

    KWPtr<VxImageSource> clone() const override;
    /// The input's boundary intersected with the crop rectangle (the size
    /// may come out negative); an input rectangle of negative size passes
    /// unchanged; false when the input reports none.
    /// @throws KWNullPointerException without an input.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    /// 6: any transform.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The input's node, pulled with the region of interest narrowed to the
    /// crop and the crop handed to the agent as its output crop; empty when
    /// the rectangle has no area.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The input's estimate; 0 without an input.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    void setCropRect(const KWRect<double>& rect) { _crop = rect; }
    void setCropRect(double x, double y, double width, double height) { _crop = KWRect<double>(x, y, width, height); }
    const KWRect<double>& getCropRect() const { return _crop; }

private:
    KWRect<double> _crop{0.0, 0.0, -1.0, -1.0};
};
