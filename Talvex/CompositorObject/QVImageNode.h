#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVRenderNode.h>

class QVObjectManipulator;
class QVRenderState;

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
    /// The node's own resolution scale: 1 by 1 here.
    virtual void getResolution(double& x, double& y);
    /// Bits per pixel of the state's pixel format.
    virtual int getColorSize(const QVRenderState& state);
    /// Whether the state's pixel format holds floating-point channels.
    virtual bool useFloat(const QVRenderState& state);
    /// False here.
    virtual bool needsDepthBuffer(const QVRenderState& state);
};
