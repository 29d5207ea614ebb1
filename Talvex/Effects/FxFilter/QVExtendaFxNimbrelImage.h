#pragma once

#include <extenda/FxTypes.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

/// A plug-in image the host made over one of its image-graph nodes, which
/// it keeps alive as long as the image.
class QVExtendaFxNimbrelImage : public FxNimbrelImage {
public:
    QVExtendaFxNimbrelImage(const FxImageInfo& info, NBRef<NBNode> graph) : _graph(std::move(graph))
    {
        setInfo(info);
        node = _graph.get();
    }
    /// The image's node.
    const NBRef<NBNode>& nimbrelRef() const { return _graph; }
    /// Makes `graph` the image's node.
    void setNimbrelRef(NBRef<NBNode> graph)
    {
        _graph = std::move(graph);
        node = _graph.get();
    }

    /// The node a plug-in left in its output image: the image's own node,
    /// or one the plug-in set there, whose one reference it handed over.
    /// Null for none or for an image of another kind.
    static NBRef<NBNode> takeOutputNode(const FxImage* image)
    {
        const auto* output = dynamic_cast<const FxNimbrelImage*>(image);
        if (!output || !output->node)
            return NBRef<NBNode>();
        auto* node = static_cast<NBNode*>(output->node);
        if (const auto* own = dynamic_cast<const QVExtendaFxNimbrelImage*>(output); own && own->_graph.get() == node)
            return own->_graph;
        NBRef<NBNode> taken(node);
        node->Release();
        return taken;
    }

private:
    NBRef<NBNode> _graph;
};
