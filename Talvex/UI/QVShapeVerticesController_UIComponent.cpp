#include <Talvex/UI/QVShapeVerticesController_UIComponent.h>

#include <Talvex/UI/QVSmallParamControllers.h>

QVShapeVerticesController_UIComponent::QVShapeVerticesController_UIComponent(const KWUUID& shapeChannelFactoryID)
    : QVChannelInspectorComponent(kClassID, shapeChannelFactoryID, KWString())
{
}

QVShapeVerticesController_UIComponent::~QVShapeVerticesController_UIComponent() = default;

std::unique_ptr<QVUIObject> QVShapeVerticesController_UIComponent::create(QVChannelBase* channel,
                                                                          YNBuildContext* context)
{
    // The application's rows: each vertex row carries the toggle of the
    // shape's behaviours for its vertex.
    return QVYtShapeVerticesController::make(channel, context);
}
