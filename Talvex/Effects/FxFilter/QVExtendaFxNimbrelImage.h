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
    const NBRef<NBNode>& graph() const { return _graph; }

private:
    NBRef<NBNode> _graph;
};
