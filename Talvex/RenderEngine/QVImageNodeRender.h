#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

class QVImageElement;
class QVImageNode;

/// The render source of an image node that renders itself into the image
/// graph: pulling it asks the node's getNimbrelGraph with the source's own
/// copy of the render parameters, sized to the node's bounds and set to the
/// agent's colour space, gamma and renderer kind for the call (and put back
/// before the pull returns).
///
/// The node renders with the agent's pixel transform (reduced to scale and
/// translation, support level 3) and reports back the transform it actually
/// applied; the agent resamples the rest. An image element whose pixels are
/// not square has its horizontal axis stretched by its pixel aspect ratio.
///
/// Pulling changes and restores the parameter copy, so one source must not be
/// pulled from two threads at once.
class QV_EXPORT QVImageNodeRender : public virtual VxImageSource {
public:
    /// No node: pulls give an empty node. Default parameters, object space.
    QVImageNodeRender();
    /// The node is not owned and must outlive the source; the parameters are
    /// copied.
    QVImageNodeRender(QVImageNode* node, const QVRenderParams& params);
    ~QVImageNodeRender() override;

    KWPtr<VxImageSource> clone() const override;
    /// The node's getBounds for the copied parameters' state; true (also
    /// without a node, the rectangle then untouched).
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    /// False: the node's edges are not pre-filtered.
    bool filteredEdges() override;
    using VxImageSource::filteredEdges;
    /// 3: scale (flips included) and translation.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The node's graph for the agent; empty without a node or when the node
    /// has no image.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The image element's estimate for the copied parameters; 0 for other
    /// nodes.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
    /// "QVImageNodeRender:", then one level deeper the node's address, type
    /// and (for an element) name.
    void print(std::ostream& os, int indent) const override;

    QVImageNode* getNode() const { return _node; }
    const QVRenderParams& getParams() const { return _params; }

protected:
    /// Starts loading the parts of this object that a pull reads.
    void prefetchForPull() const;

    // The parameters come first: the pointers a pull follows then sit at the
    // far end of the object, next to the image-source base through which the
    // pull reaches it, and arrive with it.
    QVRenderParams _params;
    QVImageNode* _node = nullptr;
    /// The node as an image element, or null (looked up once).
    QVImageElement* _imageElement = nullptr;
};
