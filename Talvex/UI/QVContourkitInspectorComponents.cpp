#include <Talvex/UI/QVContourkitInspectorComponents.h>

#include <Talvex/UI/QVShapeVerticesController_UIComponent.h>

#include <Contourkit/QVChannelShape.h>

#include <paneline/QVUIComponents.h>

#include <atomic>
#include <memory>

bool QVContourkitInspectorComponents::addComponents()
{
    static std::atomic<bool> added{false};
    if (added.exchange(true))
        return false;
    QVUIComponents::getInstance().addUIComponent(std::make_unique<QVShapeVerticesController_UIComponent>(QVChannelShape::kShapeFactoryID));
    return true;
}
