/*
 * Gives the neutral answers a render node falls back on when a subclass overrides nothing: no
 * bounds, square pixels, a zero state hash and the stored static hash.
 */
#include <Talvex/CompositorObject/QVRenderNode.h>

#include <kernwell/KWRect.h>

QVRenderNode::QVRenderNode() : _renderNodeStaticHash{} {}

QVRenderNode::QVRenderNode(const QVRenderNode& other) = default;

QVRenderNode& QVRenderNode::operator=(const QVRenderNode& other) = default;

QVRenderNode::~QVRenderNode() = default;

void QVRenderNode::getBounds(KWRect<double>* rect, const QVRenderState&)
{
    if (!rect)
        return;
    rect->width = -1.0;
    rect->height = -1.0;
}

// Calls the virtual getBounds, so a subclass that overrides getBounds alone gets a matching
// boundary.
void QVRenderNode::getBoundary(KWRect<double>* rect, const QVRenderState& state) { getBounds(rect, state); }

double QVRenderNode::getPixelAspectRatioRN() { return 1.0; }

KWHash128 QVRenderNode::getHashForStateRN(KWSerializerWriteStream&, QVRenderParams&, ObjectList&)
{
    return KWHash128{};
}

KWHash128 QVRenderNode::getStaticHashRN(KWSerializerWriteStream&, ObjectList&) { return _renderNodeStaticHash; }
