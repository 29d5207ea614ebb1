#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVImageNodeRender.h>

class QVElement;

/// The image source of an element: the image node the element shows, pulled
/// as QVImageNodeRender does, but rendered at the element's own pixel size
/// and placed on the pixel grid (the renderer applies the rest of the
/// element's transform). Its boundary is the element's original bounds.
class QV_EXPORT QVElementRender : public QVImageNodeRender {
public:
    /// Neither the element nor the node is owned; the parameters are copied.
    QVElementRender(QVElement* element, QVImageNode* node, const QVRenderParams& params);
    ~QVElementRender() override;

    KWPtr<VxImageSource> clone() const override;
    /// The element's getOriginalBounds for the copied parameters; true.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    /// The image-node source's level (3).
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The identity moved by the element's gridFitOffset of its original
    /// bounds, scaled by the element's reducedPixelScale for the incoming
    /// matrix and the copied parameters ((1, 1), ignoring the matrix, for
    /// all but media read at another scale than the element's units).
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;

    QVElement* getElement() const { return _element; }

private:
    QVElement* _element;
};
