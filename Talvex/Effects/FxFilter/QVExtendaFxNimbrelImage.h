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

private:
    NBRef<NBNode> _graph;
};
