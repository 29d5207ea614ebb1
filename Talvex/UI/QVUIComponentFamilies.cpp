#include <Talvex/UI/QVUIComponentFamilies.h>

#include <algorithm>

QVToolComponent::~QVToolComponent() = default;
QVToolOptionsHUDComponent::~QVToolOptionsHUDComponent() = default;
QVOverlayComponent::~QVOverlayComponent() = default;
QVDefaultOverlayComponent::~QVDefaultOverlayComponent() = default;
QVHUDComponent::~QVHUDComponent() = default;
QVPropertiesTabComponent::~QVPropertiesTabComponent() = default;
QVObjectTabComponent::~QVObjectTabComponent() = default;
QVEffectsTabComponent::~QVEffectsTabComponent() = default;
QVBehaviorsTabComponent::~QVBehaviorsTabComponent() = default;
QVBehaviorInspectorComponent::~QVBehaviorInspectorComponent() = default;
QVEffectInspectorComponent::~QVEffectInspectorComponent() = default;
QVGeneratorInspectorComponent::~QVGeneratorInspectorComponent() = default;
QVEnvironmentInspectorComponent::~QVEnvironmentInspectorComponent() = default;
QVLibraryPreviewComponent::~QVLibraryPreviewComponent() = default;
QVChannelParameterComponent::~QVChannelParameterComponent() = default;
QVChannelInspectorComponent::~QVChannelInspectorComponent() = default;
QVChannelLabelComponent::~QVChannelLabelComponent() = default;
QVAnimStatusCellComponent::~QVAnimStatusCellComponent() = default;

QVOnScreenControlComponent::QVOnScreenControlComponent(const KWUUID& classID, const KWUUID& ownerID,
                                                       const KWString& displayName, bool isolation,
                                                       bool keepsControls)
    : QVUIComponent(classID, ownerID), _displayName(displayName), _isolation(isolation),
      _keepsControls(keepsControls)
{
}

QVOnScreenControlComponent::~QVOnScreenControlComponent() = default;

bool QVOnScreenControlComponent::validate(QVChannelBase*)
{
    return true;
}

void QVOnScreenControlComponent::registerOSC(HKOnScreenControl* control, QVGLViewer* viewer)
{
    if (_keepsControls && control)
        _controls.push_back({control, viewer});
}

void QVOnScreenControlComponent::deregisterOSC(HKOnScreenControl* control)
{
    std::erase_if(_controls, [control](const Registered& entry) { return entry.control == control; });
}

void QVOnScreenControlComponent::getActiveControllers(QVGLViewer* viewer, std::vector<HKOnScreenControl*>& list)
{
    for (const Registered& entry : _controls)
        if (entry.viewer == viewer)
            list.push_back(entry.control);
}
