#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/CompositorObject/QVElement.h>

void QVScene::reloadResources(Rasterine::Context*)
{
    // The elements drop their resources on the calling thread, whose own
    // context is current for them; their interface takes no context object.
    for (QVSceneNode* node : *this)
        if (auto* element = dynamic_cast<QVElement*>(node))
            element->reloadResources(nullptr);
}
