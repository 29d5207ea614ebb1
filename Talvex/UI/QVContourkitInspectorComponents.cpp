/*
 * Registers the vertex list component for the shape factory's id. The registry itself is searched
 * for the component's type, so no separate flag has to be kept in step when the registry is
 * emptied.
 */
#include <Talvex/UI/QVContourkitInspectorComponents.h>

#include <Talvex/UI/QVShapeVerticesController_UIComponent.h>

#include <Contourkit/QVChannelShape.h>

#include <paneline/QVUIComponents.h>

#include <memory>
#include <vector>

bool QVContourkitInspectorComponents::addComponents()
{
    QVUIComponents& registry = QVUIComponents::getInstance();
    std::vector<QVShapeVerticesController_UIComponent*> present;
    registry.getAllUIComponents(present);
    if (!present.empty())
        return false;
    registry.addUIComponent(std::make_unique<QVShapeVerticesController_UIComponent>(QVChannelShape::kShapeFactoryID));
    return true;
}
