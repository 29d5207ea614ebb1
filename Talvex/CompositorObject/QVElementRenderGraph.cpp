// The element's part in building the renderer's scene.

#include <Talvex/CompositorObject/QVElement.h>

void QVElement::buildRenderGraph(const QVRenderParams&, VxGraphBuilder&, QVRenderGraphState&) {}
