#include <Talvex/CompositorObject/QVImageNode.h>

QVImageNode::QVImageNode() = default;

QVImageNode::QVImageNode(const QVImageNode& other) = default;

QVImageNode& QVImageNode::operator=(const QVImageNode& other) = default;

QVImageNode::~QVImageNode() = default;

QVObjectManipulator* QVImageNode::getObjectManipulator() { return nullptr; }
