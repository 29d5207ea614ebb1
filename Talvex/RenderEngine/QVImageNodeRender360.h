#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

class QVElement;

/// Shows an element's image as a 360-degree view: the element's graph goes
/// through an equirectangular projection node looking along the render
/// camera (straight ahead, 90 degrees wide, without one). For callers that
/// need an element seen as a panorama; the scene renderer does not make it.
class QV_EXPORT QVImageNodeRender360 : public VxImageSource {
public:
    /// The element is not owned; the parameters are copied.
    QVImageNodeRender360(QVElement* element, const QVRenderParams& params);
    ~QVImageNodeRender360() override;

    KWPtr<VxImageSource> clone() const override;
    /// The element's image-node boundary for the copied parameters; true.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    /// False.
    bool filteredEdges() override;
    using VxImageSource::filteredEdges;
    /// 3.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The resolution scale of the parameters, with the translation to where
    /// the matrix mapped the origin (levels 3 to 5; taken as the origin when
    /// the matrix's homogeneous scale is within 1e-7 of 0).
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    /// The projection node over the element's graph; the agent's pixel
    /// transform is left as it is.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The image element's estimate for the copied parameters; 0 otherwise.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    QVElement* getElement() const { return _element; }
    const QVRenderParams& getParams() const { return _params; }

private:
    QVElement* _element;
    QVRenderParams _params;
};
