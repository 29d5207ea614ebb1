#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVRenderNode.h>

class QVObjectManipulator;

/// A render node that produces an image: elements, footage, effects, audio
/// tracks and image masks. Effects chain through it (each effect's input is
/// an image node).
class QV_EXPORT QVImageNode : public QVRenderNode {
public:
    QVImageNode();
    QVImageNode(const QVImageNode& other);
    QVImageNode& operator=(const QVImageNode& other);
    ~QVImageNode() override;

    /// The editable object behind the image node, or null (here). An element
    /// answers itself; footage, effects, audio tracks and image masks answer
    /// their own object.
    virtual QVObjectManipulator* getObjectManipulator();
};
