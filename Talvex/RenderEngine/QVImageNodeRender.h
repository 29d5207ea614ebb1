#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

class QVImageNode;

/// The render source of an image node that renders itself into the image
/// graph: pulling it asks the node's getNimbrelGraph with the copied render
/// parameters. The node's pixels (0, 0) to (w, h) are placed at its bounds'
/// corner in the plane of the object; a transform the node reports to have
/// applied is undone so the agent sees the node's own pixels. Renders
/// untransformed (pixel-transform support 0); the agent resamples.
///
/// This is the least form the scene renderer needs (stills); its other
/// duties come with the sources of the objects.
class QV_EXPORT QVImageNodeRender : public VxImageSource {
public:
    /// The node is not owned and must outlive the source.
    QVImageNodeRender(QVImageNode* node, const QVRenderParams& params);
    ~QVImageNodeRender() override;

    KWPtr<VxImageSource> clone() const override;
    /// The node's bounds for the copied parameters' state; false when the
    /// node has none.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The node's graph in the agent's requested colour space (conformed
    /// when the node delivers another); empty when the node has no image.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;

    QVImageNode* getNode() const { return _node; }
    const QVRenderParams& getParams() const { return _params; }

private:
    QVImageNode* _node;
    QVRenderParams _params;
};
