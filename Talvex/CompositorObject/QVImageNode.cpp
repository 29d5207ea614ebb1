#include <Talvex/CompositorObject/QVImageNode.h>

#include <Talvex/RenderEngine/QVRenderState.h>

QVImageNode::QVImageNode() = default;

QVImageNode::QVImageNode(const QVImageNode& other) = default;

QVImageNode& QVImageNode::operator=(const QVImageNode& other) = default;

QVImageNode::~QVImageNode() = default;

QVObjectManipulator* QVImageNode::getObjectManipulator() { return nullptr; }

void QVImageNode::getResolution(double& x, double& y)
{
    x = 1.0;
    y = 1.0;
}

int QVImageNode::getColorSize(const QVRenderState& state) { return state.getPixelFormat().getBitsPerPixel(); }

bool QVImageNode::useFloat(const QVRenderState& state) { return state.getPixelFormat().isFloat(); }

bool QVImageNode::needsDepthBuffer(const QVRenderState&) { return false; }
