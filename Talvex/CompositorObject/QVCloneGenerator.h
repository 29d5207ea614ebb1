#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVElement.h>

#include <cstdint>

/// The clone layer: an element that shows another layer's picture.
class QV_EXPORT QVCloneGenerator : public QVElement {
public:
    QVCloneGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVCloneGenerator(const QVCloneGenerator& source, std::uint32_t copyFlags);
    ~QVCloneGenerator() override;

    /// The node the clone shows, or null.
    QVSceneNode* getSourceNode() const { return _sourceNode; }
    void setSourceNode(QVSceneNode* node) { _sourceNode = node; }

private:
    QVSceneNode* _sourceNode = nullptr;
};
