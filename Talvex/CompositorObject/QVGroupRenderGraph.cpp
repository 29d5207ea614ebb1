// The group's part in building the renderer's scene.

#include <Talvex/CompositorObject/QVGroup.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

void QVGroup::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state)
{
    for (QVSceneNode* member : descendantList()) {
        auto* element = dynamic_cast<QVElement*>(member);
        if (!element || !element->isActiveAtTime(params.getTime(), true, true, true))
            continue;
        element->buildRenderGraph(params, builder, state);
    }
}
