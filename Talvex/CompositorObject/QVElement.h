#pragma once
// API: ready

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

/// A transform node that shows in the layer list and the canvas: the base of
/// groups, shapes, image elements and generators.
class QV_EXPORT QVElement : public QVTransformNode {
public:
    QVElement(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVElement(const QVElement& source, std::uint32_t copyFlags);
    ~QVElement() override;
};
