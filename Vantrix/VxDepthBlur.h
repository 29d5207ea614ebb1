#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDofInfo.h>
#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWRect.h>

/// The depth-of-field blur of one layer: its input blurred by an amount that
/// follows each pixel's depth under the render's camera. The camera's filter
/// picks the graph: filter 1 the lens defocus (a polygonal aperture when its
/// shape is 1), anything else the eight-pass separable blur.
class VX_EXPORT VxDepthBlur : public VxImageFilter {
public:
    VxDepthBlur();
    ~VxDepthBlur() override;

    /// Shares the input and copies the DOF info and `uniformDepth` (not the
    /// local rectangle).
    KWPtr<VxImageSource> clone() const override;
    bool filteredEdges() override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Grows the region of interest by the largest radius over the layer,
    /// then blurs the input's node.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The blur graph over `node`; null without a camera or a node. With an
    /// aperture or focus that is not finite the node is drawn in focus.
    virtual NBRef<NBNode> makeGraph(VxAgent& agent, const NBRef<NBNode>& node);

    void setLocalRect(const KWRect<double>& r) { localRect = r; }

    VxDofInfo dofInfo;
    /// The whole layer lies at the depth of its centre.
    bool uniformDepth = false;
    /// The layer's rectangle in its own pixel space.
    KWRect<double> localRect{0, 0, -1, -1};
};
