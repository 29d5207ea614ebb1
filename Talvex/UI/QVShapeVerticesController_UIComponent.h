#pragma once

// The inspector component of shape channels: a shape's curve is shown as its
// list of vertex rows.

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

#include <kernwell/KWUUID.h>

class QV_EXPORT QVShapeVerticesController_UIComponent : public QVChannelInspectorComponent {
public:
    static constexpr KWUUID kClassID{0x6a45b792u, 0x61f64734u, 0x8e6d69c0u, 0x7747e568u};

    /// Serves the channels of the factory `shapeChannelFactoryID`.
    explicit QVShapeVerticesController_UIComponent(const KWUUID& shapeChannelFactoryID);
    ~QVShapeVerticesController_UIComponent() override;
    /// A built QVShapeVerticesController of the channel.
    std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) override;
};
